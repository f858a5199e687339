"""A page in headless Chromium asks the real Lensbridge.exe for a screenshot over WebSocket and
shows the picture it gets back."""
import base64
import sys
import urllib.parse
from pathlib import Path

import pytest

from lensbridge_host import HostInstall, log_folder

PAGE_FOLDER = Path(__file__).resolve().parents[2] / "scripts" / "demo"
sys.path.insert(0, str(PAGE_FOLDER))
from page_driver import open_page, served_pages  # noqa: E402


@pytest.fixture
def host(tmp_path):
    install = HostInstall(tmp_path)
    (install.dir / "serverset.ini").write_text(install.settings(f"{install.ports[0]},"),
                                               newline="")
    install.start(install.command("browser", CmdType=-1))
    install.wait_listening()
    yield install
    install.end_all()


@pytest.mark.parametrize("name, width, height", [
    ("{marker}.png", 320, 200),
    ("{marker}.jpg", 97, 61),
])
def test_the_page_receives_the_picture_and_shows_it_at_the_captured_size(host, name, width, height):
    name = name.format(marker=host.marker)
    query = urllib.parse.urlencode({"port": host.ports[0], "name": name, "width": width,
                                    "height": height})

    with served_pages() as folder_url:
        state, screenshot = open_page(folder_url + "capture.html?" + query)

    result = state["result"]
    assert result["Result"] == 0 and result["Type"] == 1
    assert (result["Width"], result["Height"]) == (width, height)
    assert (state["naturalWidth"], state["naturalHeight"]) == (width, height)
    assert (state["shownWidth"], state["shownHeight"]) == (width, height)
    saved = log_folder() / ("sonvikcapture" + name)
    assert base64.b64decode(result["Content"]) == saved.read_bytes()
    assert result["Ver"] == host.version
    assert screenshot.startswith(b"\x89PNG\r\n\x1a\n")


def test_a_page_opened_from_a_file_is_refused(host):
    query = urllib.parse.urlencode({"port": host.ports[0], "name": host.marker + ".png"})

    state, _ = open_page((PAGE_FOLDER / "capture.html").as_uri() + "?" + query)

    assert state["error"] == "connect"
    host.wait_logged(host.pid_of(host.command("browser", CmdType=-1)), "refused origin: null")
    assert not host.captures()
