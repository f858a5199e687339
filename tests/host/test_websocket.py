"""Pages talk to Lensbridge.exe over WebSocket on 127.0.0.1: the greeting, echo and version
replies, commands handed to the stand-in engine and their results, the pending slot and a page's
capture that other pages leave alone, TLS on the second port, connections that misbehave, and
the host's bounds: each text in one frame, pages that stop reading, and the number of
connections."""
import base64
import json
import os
import resource
import select
import socket
import ssl
import struct
import time
from pathlib import Path

import pytest

from lensbridge_host import (HostInstall, log_folder, log_size, port_is_open, read_log_lines,
                             wait_until)
from raw_websocket import (OPCODE_TEXT, TRICKLING_RECEIVE_BUFFER, SteadyReader, TricklingReader,
                           close_code, frame_payload, raw_upgrade, read_frame, read_until_closed,
                           text_frame)
from reserved_ports import reserve_port
from websocket_page import (WELCOME, add_certificate, capture_command, capture_error, client_tls,
                            frame_text, held_reports, make_certificate, result_of, wronginput)
import wine
from wine import linux_path

# Keys of every result record, in the order the host writes them.
RECORD_KEYS = ["Content", "Height", "Info", "LocalPath", "Result", "Type", "Ver", "Width",
               "command", "x", "y"]


@pytest.fixture(scope="module")
def certificate(tmp_path_factory):
    return make_certificate(tmp_path_factory.mktemp("tls"))


def start_host(install, **fields):
    install.start(install.command("websocket", CmdType=-1, **fields))


@pytest.fixture
def host(tmp_path, certificate):
    install = HostInstall(tmp_path)
    add_certificate(install, certificate)
    start_host(install)
    install.wait_listening()
    yield install
    install.end_all()


def engine_calls_of_last_command(host):
    """The engine calls from the last command's first setting to its capture."""
    lines = host.journal_lines()
    starts = [i for i, fields in enumerate(lines) if fields[:3] == ["InitCaptureParamW", "100", "1"]]
    assert starts, lines
    calls = []
    for fields in lines[starts[-1]:]:
        calls.append(tuple(fields))
        if fields[0] == "StartScreenCaptureW":
            break
    return calls


# Greeting, echo and version.

def test_a_page_is_greeted_on_connecting(host, pages):
    page = pages.open(host.ports[0], greeted=False)
    assert page.recv() == WELCOME


@pytest.mark.parametrize("message, command, content", [
    pytest.param("xhello", "echo", "hello", id="echo"),
    pytest.param("x", "echo", "", id="first character only"),
    pytest.param("", "echo", "", id="empty message"),
    pytest.param("0what version?", "version", "what version?", id="version"),
    pytest.param("0Version", "echo", "Version", id="version is case-sensitive"),
    pytest.param("0authkey", "echo", "authkey", id="authkey is case-sensitive"),
    pytest.param('0caf\u00e9 "quoted" \\', "echo", 'caf\u00e9 "quoted" \\', id="text as received"),
    pytest.param(b"xbinary", "echo", "binary", id="binary message"),
])
def test_a_text_without_authkey_is_answered_with_an_echo_record(host, pages, message, command,
                                                                content):
    page = pages.open(host.ports[0])
    page.send(message)
    reply = page.recv()

    record = {"Content": content, "Height": 0, "Info": "", "LocalPath": "", "Result": 0, "Type": 0,
              "Ver": host.version, "Width": 0, "command": command, "x": 0, "y": 0}
    assert reply == "1" + json.dumps(record, separators=(",", ":"), ensure_ascii=False) + "\n"


# A configured version outside ASCII, per ANSI code page (Wine takes it from the locale).
VERSIONS_OUTSIDE_ASCII = [
    pytest.param("en_US.UTF-8", "cp1252", "2.0\u00ae", id="cp1252"),
    pytest.param("ja_JP.UTF-8", "cp932", "\u8868\u793a 2.0", id="cp932"),
    pytest.param("zh_CN.UTF-8", "cp936", "\u4e57 2.0", id="cp936"),
]


@pytest.mark.parametrize("locale, codec, version", VERSIONS_OUTSIDE_ASCII)
def test_echo_and_version_replies_carry_a_version_outside_ascii_in_utf8(tmp_path, certificate,
                                                                         locale, codec, version):
    install = HostInstall(tmp_path, version=version, ini_encoding=codec,
                          extra_env={"LC_ALL": locale})
    add_certificate(install, certificate)
    try:
        start_host(install)
        install.wait_listening()
        page = raw_upgrade(install.ports[0])
        assert read_frame(page) == (True, OPCODE_TEXT, WELCOME.encode())
        for text, command in (("hello \u00e9", "echo"), ("version?", "version")):
            page.sendall(text_frame(("0" + text).encode()))
            final, opcode, payload = read_frame(page)
            assert (final, opcode) == (True, OPCODE_TEXT)
            # A text frame that is not UTF-8 fails the page's connection in a browser.
            record = result_of(payload.decode("utf-8"))
            assert (record["Ver"], record["command"], record["Content"]) == (version, command, text)
        page.close()
    finally:
        install.end_all()


def test_echo_replies_come_back_in_order_on_each_connection(host, pages):
    first, second = pages.open(host.ports[0]), pages.open(host.ports[0])
    for index in range(5):
        first.send(f"xone {index}")
        second.send(f"xtwo {index}")
    assert [first.result()["Content"] for _ in range(5)] == [f"one {i}" for i in range(5)]
    assert [second.result()["Content"] for _ in range(5)] == [f"two {i}" for i in range(5)]


# Commands and their results.

def padded_command(length):
    """A command text of exactly `length` characters that parses (AuthKey padded)."""
    base = '{"AuthKey":"%s"}'
    return base % ("k" * (length - len(base % "")))


@pytest.mark.parametrize("length, parsed", [(29, False), (30, True)])
def test_a_command_shorter_than_30_characters_is_wronginput(host, pages, length, parsed):
    host.set_control(report_type=2, report_text="parsed", save=0)
    page = pages.open(host.ports[0])
    text = padded_command(length)
    assert len(text) == length
    page.send("x" + text)
    result = page.result()

    if parsed:
        assert (result["Result"], result["Type"], result["Info"]) == (0, 2, "parsed")
        assert host.captures()
    else:
        assert (result["Result"], result["Info"], result["command"]) == (-1, "wronginput",
                                                                        "CaptureCommand")
        assert not host.captures()


def test_a_command_that_does_not_parse_is_wronginput(host, pages):
    page = pages.open(host.ports[0])
    page.send('x{"AuthKey":"' + host.marker + '", "Pensize": [not json')
    result = page.result()
    assert (result["Result"], result["Info"], result["Ver"]) == (-1, "wronginput", host.version)
    assert not host.captures()


def test_a_capture_result_carries_the_saved_file_as_base64(host, pages):
    page = pages.open(host.ports[0])
    page.send(capture_command(host, "-saved.png", x=3, y=4, Width=40, Height=30))
    result = page.result()

    assert list(result) == RECORD_KEYS
    assert (result["Result"], result["Type"], result["command"]) == (0, 1, "CaptureCommand")
    assert (result["x"], result["y"], result["Width"], result["Height"]) == (3, 4, 40, 30)
    assert result["LocalPath"].endswith("\\sonvikcapture" + host.marker + "-saved.png")
    saved = linux_path(result["LocalPath"]).read_bytes()
    assert saved.startswith(b"\x89PNG")
    assert base64.b64decode(result["Content"]) == saved
    (capture,) = host.captures()
    assert capture[1] == result["LocalPath"]
    assert capture[3:] == ["0", "3", "4", "40", "30"]


def test_a_report_from_the_engines_own_thread_reaches_the_page(host, pages):
    host.set_control(report_from="thread", report_delay_ms=700)
    page = pages.open(host.ports[0])
    page.send(capture_command(host, "-later.png"))
    result = page.result()
    assert (result["Result"], result["Type"]) == (0, 1)
    assert base64.b64decode(result["Content"]) == linux_path(result["LocalPath"]).read_bytes()


@pytest.mark.parametrize("report_type", [2, 3])
def test_text_and_file_reports_fill_the_result(host, pages, tmp_path, report_type):
    named = tmp_path / "named picture.png"
    named.write_bytes(b"\x89PNG a picture saved elsewhere " + bytes(range(256)))
    text = "caf\u00e9 words" if report_type == 2 else "Z:" + str(named).replace("/", "\\")
    host.set_control(report_type=report_type, report_text=text, report_rect="5,6,70,80", save=0)
    page = pages.open(host.ports[0])
    page.send(capture_command(host, "-report.png"))
    result = page.result()

    assert (result["Result"], result["Type"]) == (0, report_type)
    assert (result["x"], result["y"], result["Width"], result["Height"]) == (5, 6, 70, 80)
    assert result["Info"] == text and result["LocalPath"] == text
    if report_type == 2:
        assert result["Content"] == ""
    else:
        assert base64.b64decode(result["Content"]) == named.read_bytes()


def test_a_file_report_naming_a_missing_file_says_so_in_the_content(host, pages, tmp_path):
    text = "Z:" + str(tmp_path / "missing.png").replace("/", "\\")
    host.set_control(report_type=3, report_text=text, save=0)
    page = pages.open(host.ports[0])
    page.send(capture_command(host, "-missing.png"))
    result = page.result()
    assert (result["Type"], result["Content"], result["LocalPath"]) == (3, "file open failed.", text)


def test_a_command_of_type_minus_1_is_parsed_and_goes_no_further(host, pages):
    page = pages.open(host.ports[0])
    page.send(capture_command(host, "-none.png", CmdType=-1))
    assert page.silent_for(1.5)
    assert not host.captures()
    assert not [f for f in host.journal_lines() if f[:3] == ["InitCaptureParamW", "100", "1"]]


def test_a_command_of_type_minus_1_leaves_a_waiting_capture_its_own_parameters(host, pages):
    # The first capture's report keeps the UI thread in the engine, so the second capture waits
    # behind it while a command of type -1 comes in, as a host's start-up command or a handed-over
    # one does when a page's command was quicker.
    host.set_control(report_delay_ms=4000)
    page = pages.open(host.ports[0])
    page.send(capture_command(host, "-first.png"))
    assert wait_until(lambda: host.captures(), 10)
    host.set_control()
    page.send(capture_command(host, "-second.png", x=3, y=4, Width=40, Height=30))
    page.send(frame_text({"CmdType": -1, "AuthKey": host.marker, "MoreInfo": "no capture"}))
    # Texts of one connection are taken in order: the echo's reply follows the type -1 command,
    # while the UI thread is still in the first capture.
    page.send("hello")

    records = [result_of(page.recv()) for _ in range(2)]
    assert sorted(r["command"] for r in records) == ["CaptureCommand", "echo"]
    assert wait_until(lambda: len(host.captures()) == 2, 20)
    second = host.captures()[1]
    assert second[1].endswith("\\sonvikcapture" + host.marker + "-second.png")
    assert second[3:] == ["0", "3", "4", "40", "30"]


# What reaches the engine.

WATERMARK = b"\x89PNG\r\n\x1a\n watermark bytes +/= " + bytes(range(200))

SETTINGS = {"Pensize": 3, "DrawType": 2, "TrackColor": 0x1000000FF, "EditBorderColor": 0x200000102,
            "Transparent": 60, "SetWatermarkPictureTypeEx": "pictype", "SetWatermarkTextTypeEx": "txttype",
            "SetWatermarkTextValue": "mark \u00e9", "MoreInfo": "more", "SetSaveName": "Save \u00e9",
            "SetMagnifierLogoText": "logo"}


def expected_engine_calls(host, command, watermark_path):
    calls = [("InitCaptureParamW", "100", "1"), ("InitScreenCaptureW", command["AuthKey"]),
             ("InitCaptureParamW", "1", "3"), ("InitCaptureParamW", "2", "2"),
             ("InitCaptureParamW", "3", "255"), ("InitCaptureParamW", "4", "258"),
             ("InitCaptureParamW", "5", "60"), ("InitCaptureParamW", "20", "pictype"),
             ("InitCaptureParamW", "21", watermark_path), ("InitCaptureParamW", "22", "txttype"),
             ("InitCaptureParamW", "23", "mark \u00e9")]
    if command["SetToolbarText"]:
        calls.append(("InitCaptureParamW", "25", command["SetToolbarText"]))
    calls += [("InitCaptureParamW", "26", "more"), ("InitCaptureParamW", "8", "Save \u00e9"),
              ("InitCaptureParamW", "9", str(0xFFFFFF)), ("InitCaptureParamW", "10", "logo"),
              ("InitCaptureParamW", "6", "1")]
    if command["MosaicType"] in (1, 2):
        calls.append(("InitCaptureParamW", "24", str(command["MosaicType"])))
    return calls


@pytest.mark.parametrize("toolbar, mosaic, watermark", [
    pytest.param("Tools", 2, WATERMARK, id="toolbar, mosaic 2, watermark"),
    pytest.param("", 1, b"", id="no toolbar, mosaic 1, no watermark"),
    pytest.param("Bar", 0, b"", id="mosaic 0"),
    pytest.param("", 3, WATERMARK, id="mosaic 3"),
])
def test_a_command_reaches_the_engine_in_the_fixed_order(host, pages, toolbar, mosaic, watermark):
    command = dict(SETTINGS, SetToolbarText=toolbar, MosaicType=mosaic,
                   SetWatermarkPicturePath=base64.b64encode(watermark).decode())
    page = pages.open(host.ports[0])
    page.send(capture_command(host, "-order.png", **command))
    result = page.result()
    assert result["Result"] == 0

    calls = engine_calls_of_last_command(host)
    watermark_path = ""
    if watermark:
        watermark_path = calls[8][2]
        assert watermark_path.lower().endswith("\\sonvik_watermark.png")
        assert linux_path(watermark_path).read_bytes() == watermark
    command["AuthKey"] = host.marker
    assert calls[:-1] == expected_engine_calls(host, command, watermark_path)
    assert calls[-1][0] == "StartScreenCaptureW"


@pytest.fixture
def unreadable_stream(tmp_path):
    """A file name that opens but cannot be read as a file: a pipe with a writer holding it."""
    stream = tmp_path / "stream.png"
    os.mkfifo(stream)
    holder = os.open(stream, os.O_RDWR)
    yield "Z:" + str(stream).replace("/", "\\")
    os.close(holder)


def test_a_file_report_the_codec_fails_on_is_reported_as_not_opened(host, pages,
                                                                     unreadable_stream):
    host.set_control(report_type=3, report_text=unreadable_stream, save=0)
    page = pages.open(host.ports[0])
    page.send(capture_command(host, "-stream.png"))
    result = page.result()

    assert (result["Type"], result["Content"], result["LocalPath"]) == (
        3, "file open failed.", unreadable_stream)
    page.send("xstill serving")
    assert page.result()["Content"] == "still serving"


def hold_data_segment(linux_pid, room):
    """Holds a running host's data segment to what it takes now and room bytes more: an
    allocation past that fails inside the host, as it does for want of memory."""
    status = Path(f"/proc/{linux_pid}/status").read_text()
    (line,) = [line for line in status.splitlines() if line.startswith("VmData:")]
    limit = int(line.split()[1]) * 1024 + room
    resource.prlimit(linux_pid, resource.RLIMIT_DATA, (limit, limit))


# A picture whose text takes 32 MiB: with 16 MiB of room its text does not fit, with 48 MiB its
# text fits and the page's text of the result does not. Either way the answer carries the failed
# report's type, rectangle and path, never those of the report before it.
@pytest.mark.parametrize("room_mib", [16, 48], ids=["picture's text", "page's text"])
def test_a_result_that_does_not_fit_in_memory_is_answered_as_a_failed_capture(
        host, pages, tmp_path, room_mib):
    picture = tmp_path / "large.bmp"
    picture.write_bytes(os.urandom(24 << 20))
    page = pages.open(host.ports[0])
    host.set_control(report_type=2, report_text="earlier", report_rect="1,2,3,4")
    page.send(capture_command(host, "-earlier.png"))
    assert page.result()["LocalPath"] == "earlier"
    host.set_control(report_type=3, report_text=wine.windows_path(picture), save=0,
                     report_rect="5,6,7,8")
    (linux_pid,) = host.linux_pids()
    hold_data_segment(linux_pid, room_mib << 20)
    page.send(capture_command(host, "-large.bmp"))
    result = page.result()

    assert (result["Result"], result["Info"], result["Content"]) == (-2, "capture error.", "")
    assert (result["Type"], result["x"], result["y"], result["Width"], result["Height"],
            result["LocalPath"]) == (3, 5, 6, 7, 8, wine.windows_path(picture))
    host.wait_logged(host.pid_of(host.command("websocket", CmdType=-1)),
                     "result failed: out of memory")
    page.send("xstill serving")
    assert page.result()["Content"] == "still serving"


def test_a_watermark_the_codec_cannot_write_is_sent_as_an_empty_path(host, pages):
    # Writes to /dev/full fail when the codec flushes the file.
    watermark = log_folder() / "sonvik_watermark.png"
    watermark.unlink(missing_ok=True)
    watermark.symlink_to("/dev/full")
    try:
        page = pages.open(host.ports[0])
        page.send(capture_command(host, "-full.png", **dict(
            SETTINGS, SetToolbarText="", MosaicType=0,
            SetWatermarkPicturePath=base64.b64encode(WATERMARK).decode())))
        result = page.result()
    finally:
        watermark.unlink()

    assert result["Result"] == 0
    assert engine_calls_of_last_command(host)[8] == ("InitCaptureParamW", "21", "")


# The pending slot and the page that holds the engine.

def send_after_the_engine_saw(host, page, command, captures):
    """Connections are read on their own, so a command is sent only once the host has started
    the capture of the one before."""
    assert wait_until(lambda: len(host.captures()) == captures, 10)
    page.send(command)


# What another page sends while a page's capture holds the engine, and what it is answered at once.
OTHER_PAGE_COMMANDS = {
    "capture": (lambda host: capture_command(host, "-other.png"), capture_error),
    # A refused name is answered nothing, whoever holds the engine.
    "name with a slash": (lambda host: capture_command(host, "/../other.png"), None),
    "bad command": (lambda host: "0" + "{" * 40 + '"AuthKey"', wronginput),
    "type -1": (lambda host: capture_command(host, "-idle.png", CmdType=-1), None),
}


@pytest.mark.parametrize("secure", [False, True], ids=["plain", "tls"])
@pytest.mark.parametrize("sent", list(OTHER_PAGE_COMMANDS))
def test_another_pages_command_during_a_capture_takes_neither_its_report_nor_its_slot(
        host, pages, certificate, tmp_path, sent, secure):
    release = held_reports(host, tmp_path)
    capturing = pages.open(host.ports[0])
    other = (pages.open(host.ports[1], tls=client_tls(certificate)) if secure
             else pages.open(host.ports[0]))
    capturing.send(capture_command(host, "-first.png"))
    make_command, answered = OTHER_PAGE_COMMANDS[sent]
    send_after_the_engine_saw(host, other, make_command(host), 1)
    # Texts of one connection are taken in order: this echo's reply follows the command's answer.
    other.send("xtaken")

    if answered:
        answer = other.result()
        assert answered(answer), answer
        assert (answer["Type"], answer["LocalPath"], answer["Content"]) == (0, "", "")
        assert answer["Ver"] == host.version
    assert other.result()["Content"] == "taken"
    release()
    result = capturing.result()
    assert (result["Result"], result["Type"]) == (0, 1)
    assert result["LocalPath"].endswith("\\sonvikcapture" + host.marker + "-first.png")
    assert base64.b64decode(result["Content"]) == linux_path(result["LocalPath"]).read_bytes()
    assert other.silent_for(0.5)
    assert len(host.captures()) == 1


def test_once_a_page_has_its_result_another_page_captures(host, pages):
    first, second = pages.open(host.ports[0]), pages.open(host.ports[0])
    first.send(capture_command(host, "-first.png"))
    assert first.result()["Result"] == 0
    second.send(capture_command(host, "-second.png"))
    result = second.result()
    assert result["Result"] == 0 and result["LocalPath"].endswith("-second.png")


def test_a_page_that_captures_twice_receives_both_results_in_order_each_under_its_name(
        host, pages, tmp_path):
    release = held_reports(host, tmp_path)
    page = pages.open(host.ports[0])
    page.send(capture_command(host, "-first.png", Width=32))
    send_after_the_engine_saw(host, page, capture_command(host, "-second.png", Width=16), 1)
    assert wait_until(lambda: len(host.captures()) == 2, 10)
    # The second start has saved its picture, of another size: each result must be read from its
    # own file.
    release()
    for name, width in (("-first.png", 32), ("-second.png", 16)):
        result = page.result()
        assert (result["Result"], result["Type"], result["Width"]) == (0, 1, width)
        assert result["LocalPath"].endswith("\\sonvikcapture" + host.marker + name)
        assert base64.b64decode(result["Content"]) == linux_path(result["LocalPath"]).read_bytes()
    assert page.silent_for(1)


def test_a_refused_name_leaves_a_running_captures_file_to_its_report(host, pages):
    # The name points out of "sonvikcapture..." at a file beside it in the work folder.
    secret = log_folder() / (host.marker + "-secret.bin")
    secret.write_bytes(b"a file no page may see " + bytes(range(64)))
    host.set_control(report_from="thread", report_delay_ms=3000)
    page = pages.open(host.ports[0])
    try:
        page.send(capture_command(host, "-first.png"))
        send_after_the_engine_saw(host, page, capture_command(host, "/../" + host.marker +
                                                              "-secret.bin"), 1)

        result = page.result()
    finally:
        secret.unlink()
    assert (result["Result"], result["Type"]) == (0, 1)
    assert result["LocalPath"].endswith("\\sonvikcapture" + host.marker + "-first.png")
    assert base64.b64decode(result["Content"]) == linux_path(result["LocalPath"]).read_bytes()
    assert len(host.captures()) == 1


def test_a_pending_connection_that_closes_first_gets_nothing_and_the_host_goes_on(host, pages):
    host.set_control(report_from="thread", report_delay_ms=800)
    leaving = pages.open(host.ports[0])
    leaving.send(capture_command(host, "-gone.png"))
    leaving.close()

    staying = pages.open(host.ports[0])
    staying.send("xstill here")
    assert staying.result()["Content"] == "still here"
    assert staying.silent_for(2)
    assert wait_until(lambda: host.captures(), 5)
    staying.send("xand now")
    assert staying.result()["Content"] == "and now"


# TLS and the listen port of the command line.

def test_the_second_port_speaks_tls_with_the_certificate_beside_the_program(host, pages,
                                                                           certificate):
    page = pages.open(host.ports[1], tls=client_tls(certificate))
    page.send("xover tls")
    assert page.result()["Content"] == "over tls"
    page.send(capture_command(host, "-tls.png"))
    result = page.result()
    assert (result["Result"], result["Type"]) == (0, 1)
    assert base64.b64decode(result["Content"]) == linux_path(result["LocalPath"]).read_bytes()


@pytest.mark.parametrize("is_ssl", [1, 0])
def test_a_listen_port_in_the_command_runs_one_listener_there(tmp_path, certificate, pages, is_ssl):
    install = HostInstall(tmp_path)
    add_certificate(install, certificate)
    port = reserve_port()
    try:
        start_host(install, ListenPort=port, IsSSL=is_ssl)
        install.wait_listening(port)
        tls = client_tls(certificate) if is_ssl else None
        page = pages.open(port, tls=tls)
        page.send("xlisten port")
        assert page.result()["Content"] == "listen port"
        assert not port_is_open(install.ports[0]) and not port_is_open(install.ports[1])
        if is_ssl:
            with pytest.raises(Exception):
                pages.open(port)
    finally:
        install.end_all()


# Listening.

def test_the_host_listens_on_127_0_0_1_only(host):
    assert port_is_open(host.ports[0])
    with socket.socket() as client:
        client.settimeout(1)
        assert client.connect_ex(("127.0.0.2", host.ports[0])) != 0


@pytest.mark.parametrize("problem", ["plain port taken", "no certificate"])
def test_a_listener_that_cannot_bind_is_logged_and_the_host_ends(tmp_path, problem):
    install = HostInstall(tmp_path)
    holder = socket.socket()
    try:
        if problem == "plain port taken":
            holder.bind(("127.0.0.1", install.ports[0]))
            holder.listen()
            expected = f"bind failed: {install.ports[0]}"
        else:
            expected = f"bind ssl failed: {install.ports[1]}, "
        command = install.command("bind", CmdType=-1)
        done = install.run(command, timeout=60)
        assert done.returncode == 0
        messages = install.messages(install.pid_of(command))
        assert [m for m in messages if m.startswith(expected)], messages
        assert "startServer failed." in messages and "failed, process exit." in messages
    finally:
        holder.close()
        install.end_all()


# Connections that misbehave end alone.

def malformed_frame(host, certificate):
    connection = raw_upgrade(host.ports[0])
    connection.sendall(b"\xf1\x05hello")  # reserved bits, unmasked: not a client frame
    assert close_code(read_until_closed(connection)) == 1002


def oversized_frame(host, certificate):
    connection = raw_upgrade(host.ports[0])
    connection.sendall(b"\x81\xff" + struct.pack(">Q", 1 << 30) + b"\x01\x02\x03\x04" + b"a" * 64)
    assert close_code(read_until_closed(connection)) == 1009


def failed_tls_handshake(host, certificate):
    connection = socket.create_connection(("127.0.0.1", host.ports[1]), timeout=10)
    connection.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    read_until_closed(connection)
    strict = ssl.create_default_context()  # does not trust the self-signed certificate
    with socket.create_connection(("127.0.0.1", host.ports[1]), timeout=10) as raw:
        with pytest.raises(ssl.SSLError):
            strict.wrap_socket(raw, server_hostname="127.0.0.1")


def abrupt_disconnect(host, certificate):
    connection = raw_upgrade(host.ports[0])
    connection.sendall(b"\x81\x85\x00\x00\x00\x00hel")  # half a frame, then a reset
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


def plain_http_request(host, certificate):
    with socket.create_connection(("127.0.0.1", host.ports[0]), timeout=10) as connection:
        connection.sendall(b"GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        assert read_until_closed(connection).startswith(b"HTTP/1.1 400")


@pytest.mark.parametrize("misbehave", [malformed_frame, oversized_frame, failed_tls_handshake,
                                       abrupt_disconnect, plain_http_request],
                         ids=lambda misbehave: misbehave.__name__.replace("_", " "))
def test_a_misbehaving_connection_ends_alone(host, pages, certificate, misbehave):
    bystander = pages.open(host.ports[0])
    secure_bystander = pages.open(host.ports[1], tls=client_tls(certificate))

    misbehave(host, certificate)

    for page in (bystander, secure_bystander):
        page.send("xstill served")
        assert page.result()["Content"] == "still served"
    # New pages are greeted as before.
    pages.open(host.ports[0])
    pages.open(host.ports[1], tls=client_tls(certificate))


# Bounds: every text in one frame, pages that stop reading, the number of connections.

def long_echo(host, connection):
    text = "y" * 100_000
    connection.sendall(text_frame(("x" + text).encode()))
    return "echo", text


def file_report(host, connection):
    picture = host.root / "large.png"
    picture.write_bytes(b"\x89PNG" + os.urandom(48 * 1024))
    path = wine.windows_path(picture)
    host.set_control(report_type=3, report_text=path, save=0)
    connection.sendall(text_frame(capture_command(host, "-large.png").encode()))
    return "CaptureCommand", base64.b64encode(picture.read_bytes()).decode()


@pytest.mark.parametrize("secure", [False, True], ids=["plain", "tls"])
@pytest.mark.parametrize("reply", [long_echo, file_report],
                         ids=lambda reply: reply.__name__.replace("_", " "))
def test_a_long_text_reaches_the_page_in_one_frame(host, certificate, secure, reply):
    port = host.ports[1] if secure else host.ports[0]
    connection = raw_upgrade(port, tls=client_tls(certificate) if secure else None)
    assert read_frame(connection) == (True, OPCODE_TEXT, WELCOME.encode())

    command, content = reply(host, connection)
    final, opcode, payload = read_frame(connection)

    assert (final, opcode) == (True, OPCODE_TEXT)
    result = result_of(payload.decode())
    assert (result["command"], result["Content"]) == (command, content)
    connection.close()


def test_a_page_that_stops_reading_is_closed_and_the_others_go_on(host, pages):
    bystander = pages.open(host.ports[0])
    stalled = raw_upgrade(host.ports[0])
    stalled.settimeout(60)
    # Echo requests whose replies are never read; the host must give up before this is sent.
    request = text_frame(b"x" + b"a" * (1 << 20))
    budget, sent = 256 << 20, 0
    try:
        while sent < budget:
            stalled.sendall(request)
            sent += len(request)
            if sent % (16 << 20) < len(request):
                bystander.send(f"xwhile {sent}")
                assert bystander.result()["Content"] == f"while {sent}"
    except (ConnectionResetError, BrokenPipeError, ConnectionAbortedError):
        pass
    finally:
        stalled.close()
    assert sent < budget, "the host kept queueing for a page that does not read"

    bystander.send("xstill served")
    assert bystander.result()["Content"] == "still served"
    pages.open(host.ports[0])


# The host's own limit of connections per listener (kMaxConnectionsPerListener).
CONNECTION_LIMIT = 500


def greeted(connection):
    return read_frame(connection) == (True, OPCODE_TEXT, WELCOME.encode())


def echoed(connection, text):
    connection.sendall(text_frame(("x" + text).encode()))
    final, opcode, payload = read_frame(connection)
    return result_of(payload.decode())["Content"] == text


def closed_at_once(port):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                           b"Connection: Upgrade\r\nSec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAAAA==\r\n"
                           b"Sec-WebSocket-Version: 13\r\n\r\n")
        return read_until_closed(connection) == b""


def test_connections_past_the_limit_are_closed_at_once_and_earlier_ones_still_served(host):
    port = host.ports[0]
    opened = []
    try:
        for _ in range(CONNECTION_LIMIT):
            opened.append(raw_upgrade(port))
        assert all(greeted(connection) for connection in opened)

        assert closed_at_once(port)
        assert echoed(opened[0], "first") and echoed(opened[-1], "last")

        # A place that frees up serves a new page again.
        opened.pop().close()

        def new_page_served():
            try:
                connection = raw_upgrade(port)
            except (AssertionError, OSError):
                return False
            opened.append(connection)
            return greeted(connection)
        assert wait_until(new_page_served, 10, interval=0.2)
    finally:
        for connection in opened:
            connection.close()


# Each connection's share of text queued for it (kConnectionOutputShare).
CONNECTION_OUTPUT_SHARE = 64 << 20
# How long a page may take none of its queued output (kStalledOutputTimeout).
STALLED_OUTPUT_SECONDS = 30
SHARE_LOG_LINE = "websocket connection closed: its queued output is past its share"
STALL_LOG_LINE = (f"websocket connection closed: the page took none of its output for "
                  f"{STALLED_OUTPUT_SECONDS} s")


def control_byte_echo(reply_bytes):
    """An echo request whose reply is about reply_bytes long: each byte is escaped to six."""
    return text_frame(b"x" + b"\x01" * (reply_bytes // 6))


def long_echo_served(port, reply_bytes):
    """Whether a new page gets its whole reply to such a request (rather than being closed)."""
    page = raw_upgrade(port)
    try:
        page.settimeout(60)
        assert greeted(page)
        page.sendall(control_byte_echo(reply_bytes))
        final, opcode, payload = read_frame(page)
        return result_of(payload.decode())["Content"] == "\x01" * (reply_bytes // 6)
    except (AssertionError, OSError):
        return False
    finally:
        page.close()


def reply_arriving(connection):
    """Waits, without reading, until bytes of the host's next frame arrive."""
    if isinstance(connection, ssl.SSLSocket) and connection.pending():
        return True
    return bool(select.select([connection], [], [], 60)[0])


def stalled_page(port, reply_bytes, tls=None):
    """A page that asked for a reply of about reply_bytes and reads none of it."""
    page = raw_upgrade(port, tls=tls)
    page.settimeout(60)
    assert greeted(page)
    page.sendall(control_byte_echo(reply_bytes))
    assert reply_arriving(page), "the reply is queued and its first bytes sent"
    return page


def test_pages_that_stop_reading_cost_a_reading_page_neither_replies_nor_results(
        host, pages, certificate, tmp_path):
    # Together they hold more than any one page may: each holds most of its own share.
    held = CONNECTION_OUTPUT_SHARE * 15 // 16
    stalled = [stalled_page(host.ports[0], held),
               stalled_page(host.ports[1], held, tls=client_tls(certificate))]
    try:
        assert long_echo_served(host.ports[0], CONNECTION_OUTPUT_SHARE * 3 // 4)

        picture = tmp_path / "picture.bmp"
        picture.write_bytes(os.urandom(4 << 20))
        host.set_control(report_type=3, report_text=wine.windows_path(picture), save=0)
        reading = pages.open(host.ports[0])
        reading.send(capture_command(host, "-large.bmp"))
        result = reading.result(timeout=60)
        assert base64.b64decode(result["Content"]) == picture.read_bytes()
    finally:
        for page in stalled:
            page.close()


def test_a_text_past_its_pages_share_closes_that_page_alone(host, pages):
    bystander = pages.open(host.ports[0])
    start = log_size()
    holder = stalled_page(host.ports[0], CONNECTION_OUTPUT_SHARE // 2)
    try:
        # Its next reply would take it past its own share.
        holder.sendall(control_byte_echo(CONNECTION_OUTPUT_SHARE // 2 + (1 << 20)))
        received = read_until_closed(holder, timeout=60)
        assert len(received) < CONNECTION_OUTPUT_SHARE // 2
        assert wait_until(lambda: SHARE_LOG_LINE in [line.message for line in
                                                     read_log_lines(start)], 10)
    finally:
        holder.close()
    bystander.send("xstill served")
    assert bystander.result()["Content"] == "still served"
    # A page of its own may take its whole share.
    assert long_echo_served(host.ports[0], CONNECTION_OUTPUT_SHARE - 1024)


def test_a_page_that_takes_none_of_its_output_is_closed_and_one_that_reads_slowly_is_not(host):
    start = log_size()
    reply_bytes = 48 << 20
    stalled = stalled_page(host.ports[0], reply_bytes)
    slow = stalled_page(host.ports[0], reply_bytes)
    try:
        # The slow page takes a piece of its reply every few seconds, far more often than the
        # host's limit, until the stalled page is closed; then it reads the rest.
        taken = bytearray()
        while STALL_LOG_LINE not in [line.message for line in read_log_lines(start)]:
            assert len(taken) < reply_bytes // 2, "the stalled page was not closed"
            chunk = slow.recv(1 << 20)
            assert chunk, "the slow page was closed"
            taken += chunk
            time.sleep(STALLED_OUTPUT_SECONDS / 10)
        assert len(read_until_closed(stalled, timeout=60)) < reply_bytes
        assert taken[:2] == b"\x81\x7f"
        (length,) = struct.unpack(">Q", taken[2:10])
        slow.settimeout(60)
        while len(taken) < 10 + length:
            chunk = slow.recv(4 << 20)
            assert chunk, "the slow page was closed"
            taken += chunk
        assert result_of(taken[10:].decode())["Content"] == "\x01" * (reply_bytes // 6)
    finally:
        stalled.close()
        slow.close()


# The bound of what all pages hold unread together (kHostOutputBound).
HOST_OUTPUT_BOUND = 128 << 20
HOST_OUTPUT_LOG_LINE = ("websocket connection closed: the host's queued output is past its bound, "
                        "and the page held the most of it and took too little lately")


def whole_reply_arrives(connection, reply_bytes):
    """Whether a page that read nothing so far still gets the whole reply it asked for."""
    try:
        final, opcode, payload = read_frame(connection)
    except (AssertionError, OSError):
        return False
    return result_of(payload.decode())["Content"] == "\x01" * (reply_bytes // 6)


def closed_for_the_bound(start):
    return [line for line in read_log_lines(start) if line.message == HOST_OUTPUT_LOG_LINE]


def test_past_the_hosts_bound_the_idle_page_holding_most_is_closed_and_no_message_is_read_meanwhile(
        host, pages, certificate):
    start = log_size()
    # Reading before the whole is past its bound, so that its next message is already awaited.
    reading = pages.open(host.ports[0])
    most = 60 << 20
    # Past the bound together, and back within once the page holding most has gone; it speaks
    # to the other listener, which closes it on its own thread.
    holder = stalled_page(host.ports[1], most, tls=client_tls(certificate))
    kept = [(stalled_page(host.ports[0], reply_bytes), reply_bytes)
            for reply_bytes in (50 << 20, 40 << 20)]
    assert most + (90 << 20) > HOST_OUTPUT_BOUND >= 90 << 20
    try:
        reading.send("xwhile past the bound")
        assert reading.result(timeout=60)["Content"] == "while past the bound"
        assert closed_for_the_bound(start), "a message was read while the whole was past its bound"
        assert len(read_until_closed(holder, timeout=60)) < most
        assert all(whole_reply_arrives(page, reply_bytes) for page, reply_bytes in kept)
        assert len(closed_for_the_bound(start)) == 1
        reading.send("xstill served")
        assert reading.result()["Content"] == "still served"
    finally:
        holder.close()
        for page, _ in kept:
            page.close()


def trickling_page(port, reply_bytes):
    """A page that asked for a reply of about reply_bytes and reads a little of it now and then."""
    page = raw_upgrade(port, receive_buffer=TRICKLING_RECEIVE_BUFFER)
    page.settimeout(60)
    assert greeted(page)
    page.sendall(control_byte_echo(reply_bytes))
    assert reply_arriving(page), "the reply is queued and its first bytes sent"
    return TricklingReader(page)


def test_past_the_hosts_bound_a_page_that_trickles_its_reads_is_closed_like_one_that_stopped(
        host, pages):
    start = log_size()
    reading = pages.open(host.ports[0])
    reply_bytes = 60 << 20
    # Only pages that trickle hold output, and one of them must go to bring the whole back within.
    tricklers = [trickling_page(host.ports[0], reply_bytes) for _ in range(3)]
    assert 3 * reply_bytes > HOST_OUTPUT_BOUND >= 2 * reply_bytes
    try:
        reading.send("xwhile past the bound")
        assert reading.result(timeout=60)["Content"] == "while past the bound"
        assert len(closed_for_the_bound(start)) == 1
        assert sorted(trickler.whole_frame_arrives() for trickler in tricklers) == [False, True, True]
        reading.send("xstill served")
        assert reading.result()["Content"] == "still served"
    finally:
        for trickler in tricklers:
            trickler.stop()
            trickler.connection.close()


def test_past_the_hosts_bound_a_page_that_stopped_is_closed_before_one_that_reads_slowly_but_steadily(
        host, tmp_path):
    start = log_size()
    # The stopped page holds output from the start, but within the whole's bound.
    stopped_bytes = 30 << 20
    stopped = stalled_page(host.ports[0], stopped_bytes)
    # The reading page's result holds more than the stopped page will, so that it would go first
    # were the most held closed first; reading it all at its rate would take minutes.
    picture = tmp_path / "picture.bmp"
    picture.write_bytes(os.urandom(54 << 20))
    host.set_control(report_type=3, report_text=wine.windows_path(picture), save=0)
    connection = raw_upgrade(host.ports[0])
    connection.settimeout(60)
    assert greeted(connection)
    connection.sendall(text_frame(capture_command(host, "-large.bmp").encode()))
    assert reply_arriving(connection), "the result is queued and its first bytes sent"
    reading = SteadyReader(connection)
    result_bytes = (54 << 20) * 4 // 3
    assert result_bytes > 2 * stopped_bytes
    assert result_bytes + 2 * stopped_bytes > HOST_OUTPUT_BOUND >= result_bytes
    try:
        # At least this long: both have held their output longer than the host's window of what
        # a page took lately, and what each took into the system's socket buffers at first lies
        # outside it, so that the reading page's rate is all that window holds of it.
        time.sleep(5)
        assert not reading.closed.is_set(), "the reading page was closed within the bound"
        # The stopped page's second reply takes the whole past its bound.
        stopped.sendall(control_byte_echo(stopped_bytes))
        assert wait_until(lambda: closed_for_the_bound(start) or reading.closed.is_set(), 120,
                          interval=0.2), "no page was closed for the whole"
        # The reading page would find it was closed only once it has read what the system's
        # socket buffers hold: the stopped page tells, which goes at once when it is the one.
        try:
            assert len(read_until_closed(stopped, timeout=60)) < 2 * stopped_bytes
        except socket.timeout:
            pytest.fail("the stopped page was not closed, the reading page in its place")
        assert not reading.closed.is_set(), "the reading page was closed too"
        # Steady all along, and well below what the host counts as taking output lately.
        assert reading.bytes_per_second() <= 1.1 * SteadyReader.BYTES_PER_SECOND
        assert reading.whole_frame_arrives(), "the reading page lost its result"
        result = result_of(frame_payload(reading.received).decode())
        assert base64.b64decode(result["Content"]) == picture.read_bytes()
        assert len(closed_for_the_bound(start)) == 1
    finally:
        reading.stop()
        stopped.close()
        connection.close()
