"""One Lensbridge.exe per mutex name: a second instance hands its command to the running one over
the pipe, the running one gives way when no page has talked to it for 6000 ms, and a host that
restarts itself (3-hour timer, crash) comes back as a hidden instance with the default command.
Every host exits with code 0."""
import asyncio
import contextlib
import json
import select
import socket
import subprocess
import time
import urllib.parse
from pathlib import Path

import pytest
import websockets

import wine
from lensbridge_host import HostInstall, port_is_open, read_log_lines, wait_until

DEFAULT_CMD_PARAMS = '{"CmdType":-1, "AuthKey":""}'
DEFAULT_CMD_ARGUMENTS = [b"{CmdType:-1,", b"AuthKey:}"]
WM_CLOSE = 0x0010
WM_TIMER = 0x0113
ID_TIMER_CLOSEPROCESS = 1
POST_WINDOW_MESSAGE = wine.BUILD_DIR / "tests" / "host" / "post_window_message.exe"
BUSY_WINDOW = wine.BUILD_DIR / "tests" / "host" / "busy_window.exe"


@pytest.fixture
def host(tmp_path):
    # Plain listener only: these tests are about the instances, not TLS.
    install = HostInstall(tmp_path)
    install_ini(install, f"{install.ports[0]},")
    yield install
    install.end_all()


def install_ini(install, serverport, mutex=None):
    text = f"[set]\r\nversion={install.version}\r\nservermutex={mutex or install.mutex}\r\n"
    if serverport is not None:
        text += f"serverport={serverport}\r\n"
    (install.dir / "serverset.ini").write_text(text, newline="")


def interval_logged(messages):
    prefix = "recv pipemsg, g_lastRecvEchoTime interval: "
    (line,) = [m for m in messages if m.startswith(prefix)]
    return int(line[len(prefix):])


def saved_as(install, name):
    return [c for c in install.captures() if c[1].lower().endswith(("sonvikcapture" + name).lower())]


async def exchange(port, text, replies=1):
    async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=10) as ws:
        assert await asyncio.wait_for(ws.recv(), 10) == "0,welcome!"
        await ws.send("0" + text)
        return [await asyncio.wait_for(ws.recv(), 20) for _ in range(replies)]


def capture_over_websocket(install, name):
    command = {"CmdType": 0, "AuthKey": install.marker, "DefaultPath": name, "Width": 8, "Height": 8}
    (reply,) = asyncio.run(exchange(install.ports[0], urllib.parse.quote(json.dumps(command))))
    assert reply.startswith("1")
    return json.loads(reply[1:])


def start_first(host, tag="first"):
    command = host.command(tag, CmdType=-1)
    process = host.start(command)
    host.wait_listening()
    return process, host.pid_of(command)


def echo(port):
    """A page's echo: the running host's 6000 ms begin again. A hand-over that must be taken
    follows one at once, so that a slow start of the first host cannot use up the time."""
    (reply,) = asyncio.run(exchange(port, "hello"))
    assert json.loads(reply[1:])["command"] == "echo"


def test_a_second_instance_within_6000_ms_hands_its_command_over(host):
    first, first_pid = start_first(host)
    name = host.marker + "-handed.png"
    second_command = host.command("second", DefaultPath=name, Width=16, Height=16)

    echo(host.ports[0])
    second = host.run(second_command, timeout=30)

    assert second.returncode == 0
    second_pid = host.pid_of(second_command)
    messages = host.messages(second_pid)
    assert messages[messages.index("find another capture process."):] == [
        "find another capture process.", "SendPipeMsgAndReadResult received.", "ok",
        "recv ok, exit."]
    assert wait_until(lambda: saved_as(host, name), 20), "the running host captures"
    first_messages = host.messages(first_pid)
    assert "recv pipemsg: " + second_command.split("//", 1)[1] in first_messages
    assert interval_logged(first_messages) <= 6000
    assert first.poll() is None


def test_an_echo_reply_renews_the_time_so_a_later_hand_over_is_taken(host):
    first, _ = start_first(host)
    # Past the 6000 ms without the echo.
    time.sleep(6.5)
    echo(host.ports[0])

    second_command = host.command("second", CmdType=-1)
    assert host.run(second_command, timeout=30).returncode == 0
    assert "recv ok, exit." in host.messages(host.pid_of(second_command))
    assert first.poll() is None


def test_after_6000_ms_without_an_echo_the_running_host_gives_way(host):
    started = time.monotonic()
    first, first_pid = start_first(host)
    time.sleep(6.5)
    name = host.marker + "-taken-over.png"
    second_command = host.command("second", DefaultPath=name, Width=16, Height=16)

    second = host.start(second_command)

    assert first.wait(timeout=20) == 0
    first_messages = host.messages(first_pid)
    # The 6000 ms began at the first host's start.
    assert 6000 < interval_logged(first_messages) <= (time.monotonic() - started) * 1000
    assert first_messages[-2:] == ["g_needExit = true, break.", "process exit."]
    second_pid = host.pid_of(second_command)
    host.wait_logged(second_pid, "set ID_TIMER_CLOSEPROCESS, the process will stop in 3 hours.",
                     timeout=15)
    messages = host.messages(second_pid)
    assert messages[messages.index("find another capture process."):][:4] == [
        "find another capture process.", "SendPipeMsgAndReadResult received.", "error", "try start."]
    host.wait_listening()
    assert wait_until(lambda: saved_as(host, name), 20), "the new host runs its own command"
    assert second.poll() is None


def restarted_instances(install):
    """Our install's host processes whose command line is the default command alone."""
    found = []
    for pid in install.linux_pids():
        try:
            cmdline = (Path("/proc") / str(pid) / "cmdline").read_bytes()
        except OSError:
            continue
        # Linux sees the arguments that the platform's quoting rules make of the command line.
        arguments = [argument for argument in cmdline.split(b"\0")[1:] if argument]
        if arguments == DEFAULT_CMD_ARGUMENTS:
            found.append(pid)
    return found


def assert_a_restarted_host_serves(install):
    assert wait_until(lambda: restarted_instances(install), 20), "a hidden new instance starts"
    install.wait_listening()
    assert any(line.message == DEFAULT_CMD_PARAMS for line in read_log_lines())
    assert any(line.message == "cmd params is the same as default." for line in read_log_lines())
    name = install.marker + "-after-restart.png"
    reply = capture_over_websocket(install, name)
    assert reply["Result"] == 0 and reply["Type"] == 1
    assert saved_as(install, name)


def test_the_restart_timer_starts_a_hidden_new_instance_with_the_default_command(host):
    first, first_pid = start_first(host)

    posted = subprocess.run([wine.WINE, str(POST_WINDOW_MESSAGE), "SonvikLensbridge",
                             str(first_pid), str(WM_TIMER), str(ID_TIMER_CLOSEPROCESS)],
                            env=wine.wine_env(), timeout=30)

    assert posted.returncode == 0
    assert first.wait(timeout=20) == 0
    messages = host.messages(first_pid)
    start = messages.index("ID_TIMER_CLOSEPROCESS occured, kill myself.")
    assert messages[start:start + 2] == ["ID_TIMER_CLOSEPROCESS occured, kill myself.",
                                         "start new process."]
    assert messages[-1] == "process exit."
    assert_a_restarted_host_serves(host)


@contextlib.contextmanager
def window_kept_busy(install):
    """Another program posts to the install's host windows all the while, so that their message
    loops keep taking messages. Yields a wait until it has posted to the first host's window."""
    poster = wine.start(BUSY_WINDOW, "SonvikLensbridge", wine.windows_path(install.exe),
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def first_kept_busy(pid):
        assert select.select([poster.stdout], [], [], 60)[0], "no window kept busy in 60 s"
        assert poster.stdout.readline() == f"kept busy: {pid}\n"

    try:
        yield first_kept_busy
    finally:
        poster.communicate(timeout=30)
    # Its error output, with what it found no window of, is in the report of the test's starts.
    assert poster.returncode == 0, wine.starts_report()


def assert_the_faulting_host_restarted(install, first_pid):
    messages = install.messages(first_pid)
    # The process ends from the faulting thread: its message loop neither ends nor logs.
    assert messages[-2:] == ["ExceptionFilter exit.", "start new process."]
    assert_a_restarted_host_serves(install)


@pytest.mark.parametrize("fault", [
    pytest.param("crash", id="access violation on an engine thread"),
    pytest.param("throw", id="C++ exception no code catches on the UI thread"),
])
def test_an_unhandled_exception_restarts_the_host_and_exits_with_0(host, fault):
    host.set_control(**{fault: 1})
    command = host.command("crashing", DefaultPath=host.marker + ".png")

    first = host.start(command)

    assert first.wait(timeout=30) == 0
    host.set_control(**{fault: 0})
    assert_the_faulting_host_restarted(host, host.pid_of(command))


async def send_and_wait_for_close(port, text):
    async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=10) as ws:
        assert await asyncio.wait_for(ws.recv(), 10) == "0,welcome!"
        await ws.send("0" + text)
        await asyncio.wait_for(ws.wait_closed(), 30)


def test_a_fault_while_another_program_keeps_the_message_loop_busy_restarts_the_host(host):
    """The fault comes only once the other program is posting to the host's window: a host that
    faulted at its start could be gone before the other program found its window."""
    with window_kept_busy(host) as first_kept_busy:
        first, first_pid = start_first(host)
        first_kept_busy(first_pid)
        host.set_control(crash=1)
        command = {"CmdType": 0, "AuthKey": host.marker, "DefaultPath": host.marker + ".png",
                   "Width": 8, "Height": 8}
        asyncio.run(send_and_wait_for_close(host.ports[0], urllib.parse.quote(json.dumps(command))))
        assert first.wait(timeout=30) == 0

    host.set_control(crash=0)
    assert_the_faulting_host_restarted(host, first_pid)


@pytest.fixture
def taken_port():
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", 0))
        holder.listen()
        yield holder.getsockname()[1]


@pytest.mark.parametrize("serverport, listen_port, expected", [
    pytest.param(None, None, ["port data invalid."], id="serverport missing"),
    pytest.param("{p}", None, ["port data invalid."], id="one port without a comma"),
    pytest.param(None, 39000, ["port data invalid."], id="serverport missing with a listen port"),
    pytest.param(",", None, ["failed, process exit."], id="a lone comma"),
    pytest.param("{taken},", None, ["bind failed: {taken}", "startServer failed.",
                                    "failed, process exit."], id="plain port taken"),
])
def test_a_configuration_that_serves_nothing_ends_the_host_with_0(host, taken_port, serverport,
                                                                  listen_port, expected):
    fill = {"p": host.ports[0], "taken": taken_port}
    install_ini(host, serverport.format(**fill) if serverport else None)
    fields = {"CmdType": -1}
    if listen_port:
        fields["ListenPort"] = listen_port
    command = host.command("bad-ini", **fields)

    result = host.run(command, timeout=60)

    assert result.returncode == 0
    messages = host.messages(host.pid_of(command))
    expected = [text.format(**fill) for text in expected]
    assert messages[-len(expected):] == expected


def test_a_listen_port_names_its_own_instance_and_is_the_one_port_served(host):
    listen_port = host.ports[1]
    command = host.command("listening", CmdType=-1, ListenPort=listen_port, IsSSL=0)
    first = host.start(command)
    host.wait_listening(listen_port)
    assert not wait_until(lambda: port_is_open(host.ports[0]), 1)

    same_port = host.command("same-port", CmdType=-1, ListenPort=listen_port)
    echo(listen_port)
    assert host.run(same_port, timeout=30).returncode == 0
    assert "recv ok, exit." in host.messages(host.pid_of(same_port))
    assert first.poll() is None


def post_to_window(pid, message, wparam=0):
    return subprocess.run([wine.WINE, str(POST_WINDOW_MESSAGE), "SonvikLensbridge", str(pid),
                           str(message), str(wparam)], env=wine.wine_env(), timeout=30).returncode


def test_a_close_from_another_program_ends_the_host_and_frees_its_mutex(host):
    first, first_pid = start_first(host)

    assert post_to_window(first_pid, WM_CLOSE) == 0

    assert first.wait(timeout=20) == 0
    assert host.messages(first_pid)[-2:] == ["g_needExit = true, break.", "process exit."]
    second_command = host.command("after-close", CmdType=-1)
    host.start(second_command)
    host.wait_listening()
    assert "find another capture process." not in host.messages(host.pid_of(second_command))


async def send_commands(port, texts):
    async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=10) as ws:
        assert await asyncio.wait_for(ws.recv(), 10) == "0,welcome!"
        for text in texts:
            await ws.send("0" + text)
            await asyncio.sleep(0.1)


def test_an_exit_request_taken_by_a_clipboard_capture_s_message_pump_still_ends_the_host(host):
    first, first_pid = start_first(host)
    time.sleep(6.5)
    # Each clipboard capture pumps the UI thread's messages for about a second; three of them
    # nest, so the hand-over's WM_CLOSE arrives inside a pump.
    host.set_control(init_result=0, report_from="thread")
    clipboard = {"CmdType": 0, "AuthKey": host.marker, "AutoCaptureFlag": 4,
                 "DefaultPath": host.marker + "-clip.png"}
    asyncio.run(send_commands(host.ports[0], [urllib.parse.quote(json.dumps(clipboard))] * 3))

    second_command = host.command("during-pump", CmdType=-1)
    second = host.start(second_command)

    assert first.wait(timeout=30) == 0
    assert "g_needExit = true, break." in host.messages(first_pid)
    host.wait_logged(host.pid_of(second_command),
                     "set ID_TIMER_CLOSEPROCESS, the process will stop in 3 hours.", timeout=20)
    assert second.poll() is None
