"""Fixtures the host's WebSocket tests share."""
import pytest

from websocket_page import Pages


@pytest.fixture
def pages():
    """WebSocket pages opened by a test, closed when it ends."""
    opened = Pages()
    yield opened
    opened.close_all()
