"""Fixtures the host's tests share, and what a failed one shows of the hosts' log."""
import pytest

from lensbridge_host import LOG_NAME, log_folder, log_size, read_log
from websocket_page import Pages

LOG_START = pytest.StashKey[int]()


def pytest_collection_finish(session):
    # A test process killed at its time limit shows no log: the log's place is named first.
    session.config.pluginmanager.get_plugin("terminalreporter").write_line(
        f"host tests: the prefix's hosts log to {log_folder() / LOG_NAME} (from byte {log_size()})")


@pytest.hookimpl(tryfirst=True)
def pytest_runtest_setup(item):
    item.stash[LOG_START] = log_size()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    report = (yield).get_result()
    if report.failed and LOG_START in item.stash:
        # The prefix's hosts share one log: those of tests running alongside are in it too.
        lines = read_log(item.stash[LOG_START]).decode("utf-8", "replace")
        report.sections.append(("Host log since the test began, every host of the prefix", lines))


@pytest.fixture
def pages():
    """WebSocket pages opened by a test, closed when it ends."""
    opened = Pages()
    yield opened
    opened.close_all()
