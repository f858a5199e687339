"""A page in headless Chromium asks the real Lensbridge.exe for a screenshot over WebSocket and
shows the picture it gets back: its own, also when another page's report was still to come."""
import base64
import shutil
import struct
import sys
import threading
import time
import urllib.parse
import zlib
from pathlib import Path

import pytest

import wine
from lensbridge_host import HostInstall, log_folder, wait_until
from websocket_page import capture_command, held_reports

PAGE_FOLDER = Path(__file__).resolve().parents[2] / "scripts" / "demo"
sys.path.insert(0, str(PAGE_FOLDER))
from page_driver import open_page, served_pages  # noqa: E402


# The program with a holding bound of a few seconds (ENGINE_HOLDING_BOUND_MS of its build).
SHORT_BOUND_PROGRAM = (wine.BUILD_DIR / "tests" / "host" / "short_engine_holding" /
                       "Lensbridge.exe")
SHORT_BOUND = 6.0


@pytest.fixture
def host(request, tmp_path):
    """A host of its own; the program it runs in place of the delivered one can be given as the
    fixture's parameter."""
    install = HostInstall(tmp_path)
    program = getattr(request, "param", None)
    if program:
        shutil.copy(program, install.exe)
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
    assert result["LocalPath"].endswith("\\sonvikcapture" + name)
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


def png_picture(width, height):
    """A black picture, as a page shows it."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    rows = b"".join(b"\x00" + b"\x00\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# Another page's capture is still open when the bound passes, as when a person keeps the engine's
# capture window open; the browser's page is let in, and the late report comes before its own.
@pytest.mark.parametrize("host", [SHORT_BOUND_PROGRAM], indirect=True, ids=["bound of seconds"])
def test_a_page_let_in_past_the_bound_shows_its_own_picture_not_the_late_one(host, pages,
                                                                            tmp_path):
    late_picture = tmp_path / "late.png"
    late_picture.write_bytes(png_picture(8, 6))
    release_late = held_reports(host, tmp_path, report_type=3, save=0,
                                report_text=wine.windows_path(late_picture))
    holding = pages.open(host.ports[0])
    began = time.monotonic()
    holding.send(capture_command(host, "-late.png"))
    assert wait_until(lambda: len(host.captures()) == 1, 20)
    assert wait_until(lambda: time.monotonic() - began >= SHORT_BOUND, SHORT_BOUND + 1)
    host.set_control(report_from="thread")
    # The late report is let go once the browser's page has its start: it comes first.
    releaser = threading.Thread(
        target=lambda: wait_until(lambda: len(host.captures()) == 2, 60) and release_late())
    releaser.start()
    name = host.marker + "-page.png"
    query = urllib.parse.urlencode({"port": host.ports[0], "name": name, "width": 40,
                                    "height": 30})
    try:
        with served_pages() as folder_url:
            state, _ = open_page(folder_url + "capture.html?" + query)
    finally:
        releaser.join()

    result = state["result"]
    assert (result["Result"], result["Type"]) == (0, 1), result
    assert result["LocalPath"].endswith("\\sonvikcapture" + name)
    assert base64.b64decode(result["Content"]) == (log_folder() / ("sonvikcapture" + name)).read_bytes()
    assert (state["naturalWidth"], state["naturalHeight"]) == (40, 30)
    assert holding.silent_for(0.5)
