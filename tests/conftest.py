"""What a failed process test shows besides its own output: each Windows program it started, how
that ended and its error output, Wine's error lines included."""
import pytest

import wine


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    report = (yield).get_result()
    if report.failed and wine.STARTS:
        report.sections.append(("Wine starts", wine.starts_report()))
    if call.when == "teardown":
        wine.forget_ended_starts()
