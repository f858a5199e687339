"""Clipboard mode over WebSocket: a command whose AutoCaptureFlag leaves 4 when divided by 10 gets
the picture on the clipboard, read by the host; other modes go to the engine. The tests put a real
picture on the Wine prefix's clipboard, so they hold the clipboard lock."""
import base64
import struct
import subprocess

import pytest

import wine
from lensbridge_host import HostInstall, log_folder
from websocket_page import frame_text
from wine import linux_path

CLIPBOARD_PICTURE = wine.BUILD_DIR / "tests" / "host" / "clipboard_picture.exe"


@pytest.fixture
def host(tmp_path):
    install = HostInstall(tmp_path, serverport=None)
    (install.dir / "serverset.ini").write_text(
        f"[set]\r\nversion={install.version}\r\nservermutex={install.mutex}\r\n"
        f"serverport={install.ports[0]},\r\n", newline="")
    install.start(install.command("clipboard", CmdType=-1))
    install.wait_listening(install.ports[0])
    yield install
    install.end_all()


def put_picture_on_clipboard(width, height):
    done = wine.run(CLIPBOARD_PICTURE, width, height, timeout=60, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done


def png_size(data):
    assert data.startswith(b"\x89PNG\r\n\x1a\n") and data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


def capture(host, pages, mode):
    page = pages.open(host.ports[0])
    page.send(frame_text({"CmdType": 0, "AuthKey": host.marker, "AutoCaptureFlag": mode,
                          "DefaultPath": f"{host.marker}-mode{mode}.png", "Width": 16, "Height": 12}))
    return page.result()


@pytest.mark.parametrize("mode", [4, 14])
def test_clipboard_mode_returns_the_picture_on_the_clipboard(host, pages, mode):
    put_picture_on_clipboard(48, 36)
    host.set_control(init_result=1)

    result = capture(host, pages, mode)

    assert (result["Result"], result["Type"], result["Info"]) == (0, 4, "0")
    assert (result["x"], result["y"], result["Width"], result["Height"]) == (0, 0, 0, 0)
    assert result["LocalPath"].endswith("\\SonvikClipPicture.png")
    picture = base64.b64decode(result["Content"])
    assert png_size(picture) == (48, 36)
    assert linux_path(result["LocalPath"]).read_bytes() == picture
    # With a key the engine accepted, the clipboard is read without a capture.
    assert not host.captures()


def test_clipboard_mode_starts_the_engine_first_when_it_did_not_accept_the_key(host, pages):
    put_picture_on_clipboard(20, 10)
    host.set_control(init_result=0, report=0)

    result = capture(host, pages, 4)

    assert (result["Type"], result["Info"]) == (4, "0")
    assert png_size(base64.b64decode(result["Content"])) == (20, 10)
    (started,) = host.captures()
    assert started[3] == "4"


@pytest.mark.parametrize("mode", [-4, 40])
def test_other_modes_go_to_the_engine(host, pages, mode):
    put_picture_on_clipboard(48, 36)
    host.set_control(init_result=1)

    result = capture(host, pages, mode)

    assert (result["Result"], result["Type"]) == (0, 1)
    assert result["LocalPath"].endswith(f"{host.marker}-mode{mode}.png")
    (started,) = host.captures()
    assert started[3] == str(mode)


CLIPBOARD_DATA = wine.BUILD_DIR / "tests" / "host" / "clipboard_data.exe"
SECRET = b"not a picture: a file the user keeps to themselves " + bytes(range(64))
PICTURE = b"\x89PNG\r\n\x1a\n a picture named on the clipboard " + bytes(range(64))


def put_data_on_clipboard(kind, text):
    done = wine.run(CLIPBOARD_DATA, kind, text, timeout=60, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done


def html_picture(path):
    return f'<img src="file:///{path}">'


def rich_edit_gif(path):
    return ('<QQRichEditFormat><Info version="1001"/>'
            f'<EditElement type="5" filepath="{path}"/></QQRichEditFormat>')


@pytest.mark.parametrize("name, kind, content, read", [
    pytest.param("secret.txt", "html", SECRET, False, id="html picture naming a text file"),
    pytest.param("secret%41.txt", "html", SECRET, False, id="html path with percent, not a picture"),
    pytest.param("secret.txt", "richedit-gif", SECRET, False, id="rich-edit gif naming a text file"),
    pytest.param("shown.png", "html", PICTURE, True, id="html picture naming a picture"),
])
def test_a_clipboard_path_is_read_only_when_it_names_a_picture(host, pages, tmp_path, name, kind,
                                                               content, read):
    source = tmp_path / name
    source.write_bytes(content)
    path = "Z:" + str(source).replace("/", "\\")
    copies = [log_folder() / ("SonvikClipPicture" + ext) for ext in (".txt", ".gif")]
    for copy in copies:
        copy.unlink(missing_ok=True)
    if kind == "html":
        put_data_on_clipboard("html", html_picture(path.replace("\\", "/")))
        path = path.replace("\\", "/")
    else:
        put_data_on_clipboard("richedit", rich_edit_gif(path))
    host.set_control(init_result=1)

    result = capture(host, pages, 4)

    assert (result["Result"], result["Type"]) == (0, 4)
    if read:
        assert result["Info"] == "0" and result["LocalPath"] == path
        assert base64.b64decode(result["Content"]) == content
        return
    # The text is reported as it stands, and nothing of the file leaves the host.
    assert (result["Info"], result["Content"], result["LocalPath"]) == ("-1", "", path)
    assert not [copy for copy in copies if copy.exists()]
