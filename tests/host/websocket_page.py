"""Pages for the host's WebSocket tests: a client on the Linux side talking to a Lensbridge.exe
under Wine, plain or over TLS, and the TLS files the host reads beside the program."""
import asyncio
import json
import shutil
import ssl
import subprocess
import urllib.parse

import websockets

import wine

WELCOME = "0,welcome!"
TLS_FILES = ("server.pem", "server.key")


def make_certificate(folder):
    """A self-signed certificate and its key, made with the openssl command."""
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-keyout", str(folder / "server.key"), "-out", str(folder / "server.pem")],
                   check=True, capture_output=True, timeout=60)
    return folder


def add_certificate(install, certificate):
    for name in TLS_FILES:
        shutil.copy(certificate / name, install.dir / name)


def client_tls(certificate):
    context = ssl.create_default_context(cafile=str(certificate / "server.pem"))
    context.check_hostname = False
    return context


def frame_text(command):
    """A command as a page sends it: one character of its own, then the URL-encoded JSON."""
    # Non-ASCII text goes as UTF-8: the host drops every backslash, so no JSON escapes.
    text = json.dumps(command, separators=(",", ":"), ensure_ascii=False)
    return "0" + urllib.parse.quote(text, safe="")


def capture_fields(host, name, **fields):
    """The command of a capture of a small rectangle into the host's work folder as marker + name."""
    command = {"CmdType": 0, "AuthKey": host.marker, "DefaultPath": host.marker + name,
               "x": 0, "y": 0, "Width": 32, "Height": 24}
    command.update(fields)
    return command


def capture_command(host, name, **fields):
    """That capture as a page sends it."""
    return frame_text(capture_fields(host, name, **fields))


def held_reports(host, tmp_path, gate_name="report now", **control):
    """Makes the engine's reports of the captures started from now on wait on a thread of its
    own; the function returned lets them go."""
    gate = tmp_path / gate_name
    host.set_control(report_from="thread", report_after=wine.windows_path(gate), **control)
    return lambda: gate.write_bytes(b"")


def capture_error(result):
    return (result["Result"], result["Info"], result["command"]) == (-2, "capture error.",
                                                                   "CaptureCommand")


def wronginput(result):
    return (result["Result"], result["Info"]) == (-1, "wronginput")


def result_of(text):
    assert text.startswith("1") and text.endswith("\n"), text
    return json.loads(text[1:])


class Page:
    def __init__(self, loop, ws):
        self.loop = loop
        self.ws = ws

    def send(self, message):
        self.loop.run_until_complete(self.ws.send(message))

    def recv(self, timeout=20):
        return self.loop.run_until_complete(asyncio.wait_for(self.ws.recv(), timeout))

    def result(self, timeout=20):
        return result_of(self.recv(timeout))

    def silent_for(self, seconds):
        """True when nothing arrives within the time (the connection stays open)."""
        try:
            message = self.recv(seconds)
        except asyncio.TimeoutError:
            return True
        raise AssertionError(f"unexpected message {message!r}")

    def closed_by_host(self, timeout=10):
        """The close code when the host ends the connection within the time."""
        try:
            while True:
                self.recv(timeout)
        except websockets.ConnectionClosed as closed:
            return closed.rcvd.code if closed.rcvd else None

    def close(self):
        self.loop.run_until_complete(self.ws.close())


class Pages:
    """Opens pages on one event loop and closes whatever is left at the end of a test."""

    def __init__(self):
        self.loop = asyncio.new_event_loop()
        self.opened = []

    def open(self, port, tls=None, greeted=True, origin=None):
        """A page on the port; origin, when given, is sent as the page's Origin header."""
        scheme = "wss" if tls else "ws"

        async def connect():
            return await websockets.connect(f"{scheme}://127.0.0.1:{port}", ssl=tls, origin=origin,
                                            open_timeout=10, ping_interval=None, max_size=None)
        ws = self.loop.run_until_complete(connect())
        page = Page(self.loop, ws)
        self.opened.append(page)
        if greeted:
            assert page.recv() == WELCOME
        return page

    def close_all(self):
        for page in self.opened:
            try:
                self.loop.run_until_complete(asyncio.wait_for(page.ws.close(), 5))
            except (asyncio.TimeoutError, OSError, websockets.WebSocketException):
                pass
        self.loop.close()
