"""What the host reports for the clipboard and for an engine it cannot use, through the real
Lensbridge.exe under Wine in native-messaging mode, whose reply is the result record: an empty
clipboard, a copied picture whose path holds '%', a picture too small to count, no engine library
and an engine without its capture entry point. The tests put files on the prefix's clipboard, so
they hold the clipboard lock."""
import base64
import contextlib
import json
import shutil
import subprocess

import pytest

import wine
from lensbridge_host import HostInstall, frame, log_folder, reply_of, serve

CLIPBOARD_FILES = wine.BUILD_DIR / "tests" / "host" / "clipboard_files.exe"
ENGINE_WITHOUT_START = wine.BUILD_DIR / "tests" / "host" / "engine_without_start" / "SonvikCapture.dll"
CLIPBOARD_MODE = 4
CLIP_COPY_NAME = "SonvikClipPicture.png"


@pytest.fixture
def host(tmp_path):
    install = HostInstall(tmp_path)
    yield install
    install.end_all()


@contextlib.contextmanager
def files_on_clipboard(*paths):
    """The files copied as a file manager does (no file: an empty clipboard), while the helper
    that put them there keeps the prefix's window station, and with it the clipboard, alive."""
    holder = wine.start(CLIPBOARD_FILES, *paths, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        assert holder.stdout.readline().strip() == b"ready"
        yield
    finally:
        holder.stdin.close()
        assert holder.wait(timeout=30) == 0


def request(**fields):
    return frame(json.dumps({"CmdType": 0, "AuthKey": "", **fields}, separators=(",", ":")))


def read_clipboard(host):
    # With a key the engine accepted, the clipboard is read at once, without a capture.
    host.set_control(init_result=1)
    reply = reply_of(serve(host, request(AutoCaptureFlag=CLIPBOARD_MODE)))
    assert host.captures() == []
    return reply


def test_an_empty_clipboard_is_type_4_with_info_and_path_minus_one(host):
    with files_on_clipboard():
        reply = read_clipboard(host)

    assert (reply["Result"], reply["Type"], reply["Info"], reply["LocalPath"]) == (0, 4, "-1", "-1")
    assert reply["Content"] == ""
    assert (reply["x"], reply["y"], reply["Width"], reply["Height"]) == (0, 0, 0, 0)


def test_a_picture_path_holding_percent_is_copied_into_the_work_folder_and_the_copy_reported(
        host, tmp_path):
    picture = tmp_path / "a%20b.png"
    picture.write_bytes(b"picture bytes, copied as they are: " + bytes(range(64)))
    copy = log_folder() / CLIP_COPY_NAME
    copy.write_bytes(b"an older copy")
    with files_on_clipboard(wine.windows_path(picture)):
        reply = read_clipboard(host)

    assert (reply["Result"], reply["Type"], reply["Info"]) == (0, 4, "0")
    assert reply["LocalPath"].endswith("\\" + CLIP_COPY_NAME)
    assert wine.linux_path(reply["LocalPath"]).resolve() == copy.resolve()
    assert copy.read_bytes() == picture.read_bytes()
    assert base64.b64decode(reply["Content"]) == picture.read_bytes()


# 27 bytes make 36 base64 characters, 28 bytes make 40.
@pytest.mark.parametrize("size, info", [
    pytest.param(27, "-1", id="27 bytes are too few"),
    pytest.param(28, "0", id="28 bytes are a picture"),
])
def test_a_picture_under_40_base64_characters_is_reported_with_info_minus_one(host, tmp_path, size,
                                                                              info):
    picture = tmp_path / "small.png"
    picture.write_bytes(bytes(range(size)))
    with files_on_clipboard(wine.windows_path(picture)):
        reply = read_clipboard(host)

    assert (reply["Result"], reply["Type"], reply["Info"]) == (0, 4, info)
    assert reply["LocalPath"] == wine.windows_path(picture)
    assert reply["Content"] == ("" if info == "-1" else base64.b64encode(picture.read_bytes()).decode())


def remove_engine(install):
    (install.dir / "SonvikCapture.dll").unlink()


def engine_without_start(install):
    shutil.copy(ENGINE_WITHOUT_START, install.dir / "SonvikCapture.dll")


@pytest.mark.parametrize("install_engine, calls", [
    pytest.param(remove_engine, set(), id="no engine library"),
    pytest.param(engine_without_start, {"InitScreenCaptureW", "InitCaptureParamW"},
                 id="no StartScreenCaptureW"),
])
def test_a_capture_the_engine_cannot_run_is_answered_capture_error(host, install_engine, calls):
    install_engine(host)

    reply = reply_of(serve(host, request(DefaultPath=host.marker + ".png", Width=8, Height=8)))

    assert (reply["Result"], reply["Info"], reply["Content"]) == (-2, "capture error.", "")
    assert reply["command"] == "CaptureCommand"
    # The settings still reach an engine that lacks only the capture.
    assert {line[0] for line in host.journal_lines()} == calls
    assert not (log_folder() / ("sonvikcapture" + host.marker + ".png")).exists()
