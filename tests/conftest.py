"""What a failed process test shows besides its own output: each Windows program it started, how
that ended and its error output, Wine's error lines included. Only the test files that start Wine
import its support, and with it its check of the prefix: the hooks look for it."""
import sys

import pytest


def pytest_collection_finish(session):
    wine = sys.modules.get("wine")
    if wine is not None:
        session.config.pluginmanager.get_plugin("terminalreporter").write_line(wine.KEPT_NOTE)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    report = (yield).get_result()
    wine = sys.modules.get("wine")
    if wine is None:
        return
    if report.failed and wine.STARTS:
        report.sections.append(("Wine starts", wine.starts_report()))
    if call.when == "teardown":
        wine.forget_ended_starts()
