"""A private Lensbridge installation for one test: a copy of the dist folder with its own
serverset.ini (a mutex name and ports no other test uses, and the pages' host 127.0.0.1 as the
allowed domain), the stand-in engine's journal and control file, and the host's log lines.
Every host process that runs from the copy, restarted instances included, is found by its own id
and ended when the test is done."""
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import time
import urllib.parse
import uuid
from pathlib import Path

from reserved_ports import reserve_port
import wine

LOG_NAME = "lensbridge.log"
# The tests' pages are served from here, so the installation lists it.
PAGE_HOST = "127.0.0.1"
PROC = Path("/proc")


def command_line(command):
    """A host command line: the URL-encoded JSON after "//", as a link would carry it."""
    return "lensbridge://" + urllib.parse.quote(json.dumps(command, separators=(",", ":")), safe="")


def command_text(command):
    """What the host keeps of its command line: the text after the first "//"."""
    return command.split("//", 1)[1]


def wait_until(predicate, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


def port_is_open(port):
    with socket.socket() as client:
        client.settimeout(0.2)
        return client.connect_ex(("127.0.0.1", port)) == 0


def log_folder():
    """The prefix's profile folder, where the host keeps its work files and its log."""
    users = Path(os.environ["WINEPREFIX"]) / "drive_c" / "users"
    return users / os.environ.get("USER", "root")


# Native messaging: one length-prefixed frame each way.
def frame(text):
    data = text.encode() if isinstance(text, str) else text
    return struct.pack("<I", len(data)) + data


def serve(host, stdin, timeout=60):
    """Runs the host on one native-messaging request; its standard output."""
    result = host.run(input=stdin, timeout=timeout)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    return result.stdout


def reply_of(output):
    """The one frame of the output, checked whole: prefix, text, nothing after it."""
    assert len(output) >= 4
    (length,) = struct.unpack("<I", output[:4])
    assert len(output) == 4 + length, "the reply is one frame and nothing follows it"
    text = output[4:]
    assert text.endswith(b"\n")
    return json.loads(text)


class LogLine:
    def __init__(self, raw):
        stamp, ticks, pid, message = raw.split("\t", 3)
        self.stamp, self.ticks, self.pid, self.message = stamp, int(ticks), int(pid), message


def log_size():
    path = log_folder() / LOG_NAME
    return path.stat().st_size if path.exists() else 0


def read_log(start=0):
    """The log's bytes from byte offset start on."""
    path = log_folder() / LOG_NAME
    if not path.exists():
        return b""
    with path.open("rb") as log:
        log.seek(start)
        return log.read()


def read_log_lines(start=0):
    """The log's lines from byte offset start on."""
    lines = []
    for raw in read_log(start).split(b"\r\n"):
        try:
            lines.append(LogLine(raw.decode("utf-8", "replace")))
        except ValueError:
            continue
    return lines


class HostInstall:
    def __init__(self, tmp_path, serverport=None, ini_text=None, version="7.1.2.3",
                 allowed_domains=PAGE_HOST, extra_env=None, ini_encoding=None):
        """extra_env: variables the hosts get on top of the test's own (a locale, for one);
        ini_encoding: that of serverset.ini, which the host reads in its ANSI code page."""
        self.root = tmp_path
        self.extra_env = dict(extra_env or {})
        self.dir = tmp_path / "host"
        shutil.copytree(wine.DIST_DIR, self.dir)
        self.exe = self.dir / "Lensbridge.exe"
        self.marker = "t" + uuid.uuid4().hex[:12]
        self.mutex = "lensbridge-test-" + self.marker
        self.ports = (reserve_port(), reserve_port())
        self.version = version
        if ini_text is None:
            if serverport is None:
                serverport = f"{self.ports[0]},{self.ports[1]}"
            ini_text = self.settings(serverport, allowed_domains)
        (self.dir / "serverset.ini").write_text(ini_text, newline="", encoding=ini_encoding)
        self.journal = tmp_path / "journal.txt"
        self.control = tmp_path / "control.txt"
        self.processes = []
        # Windows process ids come again in a long-lived prefix: this install's hosts are looked
        # up only among the lines written after it was made.
        self.log_start = log_size()

    def settings(self, serverport, allowed_domains=PAGE_HOST):
        """The serverset.ini text: no alloweddomains key when allowed_domains is None."""
        text = (f"[set]\r\nversion={self.version}\r\nservermutex={self.mutex}\r\n"
                f"serverport={serverport}\r\n")
        if allowed_domains is not None:
            text += f"alloweddomains={allowed_domains}\r\n"
        return text

    # The engine's side.
    def set_control(self, **values):
        self.control.write_text("".join(f"{key}={value}\n" for key, value in values.items()))

    def journal_lines(self):
        if not self.journal.exists():
            return []
        return [line.split("\t") for line in self.journal.read_text("utf-8").splitlines()]

    def captures(self):
        return [fields for fields in self.journal_lines() if fields[0] == "StartScreenCaptureW"]

    def env(self):
        return wine.wine_env(CAPTURE_ENGINE_JOURNAL=wine.windows_path(self.journal),
                             CAPTURE_ENGINE_CONTROL=wine.windows_path(self.control), **self.extra_env)

    # Commands.
    def command(self, tag, **fields):
        """A command line whose command carries this install's marker and a tag, so the host that
        was started with it can be told from every other host by its logged command text."""
        command = {"CmdType": 0, "AuthKey": self.marker, "MoreInfo": tag}
        command.update(fields)
        return command_line(command)

    def start(self, *args, **kwargs):
        process = wine.start(self.exe, *args, env=self.env(), stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def run(self, *args, timeout=60, **kwargs):
        return wine.run(self.exe, *args, timeout=timeout, env=self.env(), **kwargs)

    def listed_ports(self):
        """The ports serverset.ini lists now (plain, then TLS); its text is ASCII up to them."""
        found = re.search(rb"serverport=([^\r\n]*)", (self.dir / "serverset.ini").read_bytes())
        pieces = found.group(1).split(b",")[:2] if found else []
        return [int(piece) for piece in pieces if piece.strip().isdigit()]

    def wait_listening(self, port=None, timeout=30):
        """Until port, by default each port the settings list, is open. A host serves only once
        it listens on all of them: one that cannot bind its TLS port closes its plain one again."""
        for listed in [port] if port else self.listed_ports():
            assert wait_until(lambda: port_is_open(listed), timeout), f"nothing listens on {listed}"

    # The host's log, shared by every host of the prefix: lines carry the process id.
    def pid_of(self, command, timeout=20):
        """The Windows process id of the host started with this command line."""
        text = command_text(command)

        def find():
            for line in read_log_lines(self.log_start):
                if line.message == text:
                    return line.pid
            return None
        pid = wait_until(find, timeout)
        assert pid, f"no host logged the command {text!r}"
        return pid

    def messages(self, pid):
        return [line.message for line in read_log_lines(self.log_start) if line.pid == pid]

    def wait_logged(self, pid, message, timeout=20):
        assert wait_until(lambda: message in self.messages(pid), timeout), (
            f"{pid} did not log {message!r}: {self.messages(pid)}")

    # The host processes that run from this install, whoever started them.
    def linux_pids(self):
        needle = str(self.dir).encode()
        needle_windows = wine.windows_path(self.dir).encode().lower()
        pids = []
        for entry in PROC.iterdir():
            if not entry.name.isdigit():
                continue
            try:
                cmdline = (entry / "cmdline").read_bytes()
            except OSError:
                continue
            if needle in cmdline or needle_windows in cmdline.lower():
                pids.append(int(entry.name))
        return pids

    def end_all(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)
        for pid in self.linux_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_until(lambda: not self.linux_pids(), 10)
