"""A browser extension in headless Chromium sends a capture command to the real Lensbridge.exe by
native messaging, as a user's extension does: the profile's host manifest names a launcher that
runs the host under Wine. Chromium takes at most 1 MiB from a native host in one message; a longer
one ends the connection and the extension gets only an error."""
import base64
import contextlib
import hashlib
import http.server
import json
import os
import shlex
import shutil
import sys
import threading
import time
from pathlib import Path

import pytest

import wine
from lensbridge_host import HostInstall, log_folder

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts" / "demo"))
from page_driver import running_chromium  # noqa: E402

EXTENSION = Path(__file__).resolve().parent / "native_extension"
NATIVE_HOST = "lensbridge.capture"
# The longest message Chromium takes from a native host, as the frame's length counts it.
BROWSER_LIMIT = 1024 * 1024
TOO_LARGE_INFO = "picture too large for one native message."
OUTCOME_TIMEOUT_S = 120
# What the launcher keeps of the test's environment: the prefix and the stand-in engine's files.
LAUNCHER_VARIABLES = ("WINEPREFIX", "WINEDEBUG", "CAPTURE_ENGINE_JOURNAL", "CAPTURE_ENGINE_CONTROL")


def extension_id(manifest):
    """Chromium's id of an extension with a fixed key: the key's SHA-256, 32 hex digits as a-p."""
    digest = hashlib.sha256(base64.b64decode(manifest["key"])).hexdigest()[:32]
    return "".join(chr(ord("a") + int(digit, 16)) for digit in digest)


@contextlib.contextmanager
def harness_server(command):
    """The test's side of the extension on loopback: GET gives the command, POST takes the
    outcome. Yields the port and the outcome, filled once the POST has arrived."""
    outcome = {}
    arrived = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            body = json.dumps(command).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            outcome.update(json.loads(self.rfile.read(int(self.headers["Content-Length"]))))
            self.send_response(204)
            self.end_headers()
            arrived.set()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield server.server_address[1], outcome, arrived
    finally:
        server.shutdown()
        server.server_close()
        thread.join(timeout=10)


def install_native_host(host, profile, extension_manifest):
    """The launcher script and the profile's manifest that lets the extension start it."""
    env = host.env()
    launcher = host.root / "lensbridge-native.sh"
    launcher.write_text("#!/bin/sh\n" + "".join(
        f"export {name}={shlex.quote(env[name])}\n" for name in LAUNCHER_VARIABLES if name in env)
        + f'exec {shlex.quote(wine.WINE)} {shlex.quote(str(host.exe))} "$@"\n')
    launcher.chmod(0o755)
    manifests = profile / "NativeMessagingHosts"
    manifests.mkdir(parents=True)
    (manifests / f"{NATIVE_HOST}.json").write_text(json.dumps({
        "name": NATIVE_HOST, "description": "Lensbridge capture host", "path": str(launcher),
        "type": "stdio",
        "allowed_origins": [f"chrome-extension://{extension_id(extension_manifest)}/"]}))


def send_from_extension(host, command):
    """What the extension got for the command: {"reply": ...} or {"error": ...}."""
    profile = host.root / "profile"
    extension = host.root / "extension"
    shutil.copytree(EXTENSION, extension)
    install_native_host(host, profile, json.loads((EXTENSION / "manifest.json").read_text()))
    errors_path = host.root / "chromium.err"
    with harness_server(command) as (port, outcome, arrived), errors_path.open("wb") as errors:
        (extension / "harness.json").write_text(json.dumps({"port": port, "host": NATIVE_HOST}))
        with running_chromium(profile, f"--load-extension={extension}", "about:blank",
                              stderr=errors) as browser:
            deadline = time.monotonic() + OUTCOME_TIMEOUT_S
            while not arrived.wait(0.2) and browser.poll() is None and time.monotonic() < deadline:
                pass
    assert arrived.is_set(), "the extension sent no outcome; Chromium and the host said:\n" + (
        errors_path.read_text(errors="replace"))
    return outcome


def capture_command(host, **fields):
    return {"CmdType": 0, "AuthKey": "", "DefaultPath": host.marker + ".png", **fields}


def type3_reply(path, content, width, info=None):
    """The host's reply to an engine that reports a picture file of its own (type 3)."""
    return {"Content": content, "Height": 0, "Info": path if info is None else info,
            "LocalPath": path, "Result": 0, "Type": 3, "Ver": "", "Width": width,
            "command": "CaptureCommand", "x": 0, "y": 0}


def reply_length(record):
    """The bytes the frame's length counts: the compact JSON text and its closing line feed."""
    return len(json.dumps(record, separators=(",", ":")).encode()) + 1


def picture_for_reply(folder, length):
    """A picture file and the width to report with it that make the type 3 reply exactly `length`
    bytes long: 3 bytes of picture are 4 of base64, a name character 2 (the path stands twice),
    and a two-digit width 1 more than a one-digit one."""
    stem = folder / "picture"
    base = reply_length(type3_reply(wine.windows_path(f"{stem}.png"), "", 0))
    width = 10 if (length - base) % 2 else 0
    rest = length - base - len(str(width)) + 1
    name_extra = (rest % 4) // 2
    picture = Path(f"{stem}{'p' * name_extra}.png")
    picture.write_bytes(b"\x89PNG\r\n\x1a\n" + os.urandom((rest - 2 * name_extra) // 4 * 3 - 8))
    path = wine.windows_path(picture)
    content = base64.b64encode(picture.read_bytes()).decode()
    assert reply_length(type3_reply(path, content, width)) == length
    return path, content, width


@pytest.fixture
def host(tmp_path):
    install = HostInstall(tmp_path)
    yield install
    install.end_all()


def test_a_small_capture_reaches_the_extension_whole(host):
    outcome = send_from_extension(host, capture_command(host, Width=64, Height=48))

    reply = outcome["reply"]
    (capture,) = host.captures()
    assert reply["Result"] == 0 and reply["Type"] == 1 and reply["LocalPath"] == capture[1]
    assert (reply["Width"], reply["Height"]) == (64, 48)
    picture = log_folder() / ("sonvikcapture" + host.marker + ".png")
    assert base64.b64decode(reply["Content"]) == picture.read_bytes()


@pytest.mark.parametrize("length, whole", [
    pytest.param(BROWSER_LIMIT, True, id="a reply of exactly 1 MiB carries the picture"),
    pytest.param(BROWSER_LIMIT + 1, False, id="one byte more leaves the picture out"),
    pytest.param(2796411, False, id="a 2 MiB picture is left out"),
])
def test_a_picture_that_would_pass_the_browser_limit_is_left_in_its_file(host, tmp_path, length,
                                                                         whole):
    path, content, width = picture_for_reply(tmp_path, length)
    host.set_control(report_type=3, report_text=path, report_rect=f"0,0,{width},0", save=0)

    outcome = send_from_extension(host, capture_command(host, Width=1, Height=1))

    expected = (type3_reply(path, content, width) if whole
                else type3_reply(path, "", width, info=TOO_LARGE_INFO))
    assert outcome == {"reply": expected}
