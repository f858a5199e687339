"""Lensbridge.exe started without a capture command serves one native-messaging request: a
length-prefixed JSON frame on standard input, the result record the same way on standard output."""
import base64
import json
import struct
import subprocess
import time

import pytest

import wine
from lensbridge_host import HostInstall, frame, log_folder, read_log_lines, reply_of, serve

HOLD_FILE = wine.BUILD_DIR / "tests" / "host" / "hold_file.exe"
RESET_RECORD = {"Content": "", "Height": 0, "Info": "wronginput", "LocalPath": "", "Result": -1,
                "Type": 0, "Ver": "", "Width": 0, "command": "CaptureCommand", "x": 0, "y": 0}


def command_text(**fields):
    return json.dumps(fields, separators=(",", ":"))


def padded_command(length):
    """A command of exactly `length` characters that does not capture: {"CmdType":0} padded."""
    base = '{"Pensize":1,"DrawType":%s}'
    padding = length - len(base % "")
    assert padding >= 1
    return base % ("0" * padding)


@pytest.fixture
def host(tmp_path):
    install = HostInstall(tmp_path)
    yield install
    install.end_all()


@pytest.mark.parametrize("stdin", [
    pytest.param(b"", id="empty input"),
    pytest.param(frame(""), id="zero length"),
    pytest.param(b"\x10\x00", id="length cut short"),
    pytest.param(struct.pack("<I", 200) + b'{"CmdType":-1,"AuthKey":"x","x":1}', id="frame cut short"),
    pytest.param(frame("this is not a JSON command at all, only text"), id="not JSON"),
    pytest.param(frame(padded_command(29)), id="29 characters"),
])
def test_a_request_that_is_no_command_is_answered_with_the_reset_record(host, stdin):
    assert reply_of(serve(host, stdin)) == RESET_RECORD
    assert host.captures() == []


def test_a_command_of_30_characters_is_parsed_and_captured(host):
    command = padded_command(30)
    assert len(command) == 30

    reply = reply_of(serve(host, frame(command)))

    assert reply["Result"] == 0 and reply["Type"] == 1
    assert len(host.captures()) == 1


def test_cmdtype_minus_one_captures_and_the_reply_carries_the_saved_picture(host):
    name = host.marker + ".png"
    command = command_text(CmdType=-1, AuthKey="", DefaultPath=name, x=0, y=0, Width=64, Height=48)

    reply = reply_of(serve(host, frame(command)))

    (capture,) = host.captures()
    save_path = capture[1]
    assert save_path.lower().endswith("sonvikcapture" + name)
    assert capture[3:] == ["0", "0", "0", "64", "48"]
    picture = log_folder() / ("sonvikcapture" + name)
    assert reply["Result"] == 0 and reply["Type"] == 1
    assert reply["LocalPath"] == save_path
    assert base64.b64decode(reply["Content"]) == picture.read_bytes()
    assert (reply["Width"], reply["Height"]) == (64, 48)
    assert reply["Ver"] == "" and reply["command"] == "CaptureCommand"


def test_percent_escapes_and_plus_signs_stay_as_they_are(host):
    command = command_text(CmdType=0, AuthKey="", SetSaveName="a+b%41")

    serve(host, frame(command))

    assert ["InitCaptureParamW", "8", "a+b%41"] in host.journal_lines()


def test_an_engine_that_reports_later_is_waited_for(host):
    host.set_control(report_from="thread", report_delay_ms=1500, report_type=2,
                     report_text="reported late")
    command = command_text(CmdType=0, AuthKey="", DefaultPath=host.marker + ".jpg")

    started = time.monotonic()
    reply = reply_of(serve(host, frame(command)))

    assert time.monotonic() - started >= 1.5
    assert reply["Result"] == 0 and reply["Type"] == 2
    assert reply["Info"] == "reported late" and reply["LocalPath"] == "reported late"


def test_a_file_name_holding_a_slash_is_refused_at_once_without_capturing(host):
    command = command_text(CmdType=0, AuthKey="", DefaultPath="../" + host.marker + ".png")

    reply = reply_of(serve(host, frame(command), timeout=30))

    assert reply["Result"] == -2 and reply["Info"] == "capture error."
    assert reply["Content"] == ""
    assert host.captures() == []


def test_a_reply_of_266_bytes_is_prefixed_0a_01_00_00(host):
    template = {"Content": "", "Height": 0, "Info": "", "LocalPath": "", "Result": 0, "Type": 2,
                "Ver": "", "Width": 0, "command": "CaptureCommand", "x": 0, "y": 0}
    rest = 266 - len(json.dumps(template, separators=(",", ":")) + "\n")
    # The text stands twice (Info and LocalPath); a two-digit width takes up an odd rest.
    width = 10 if rest % 2 else 0
    text = "r" * ((rest - len(str(width)) + 1) // 2)
    host.set_control(report_type=2, report_text=text, report_rect=f"0,0,{width},0")

    output = serve(host, frame(command_text(CmdType=0, AuthKey="", Width=1, Height=1)))

    assert output[:4] == b"\x0a\x01\x00\x00"
    assert len(output) == 4 + 266
    assert reply_of(output)["Info"] == text


def test_a_request_arriving_in_pieces_is_read_whole(host):
    command = frame(command_text(CmdType=0, AuthKey="", Width=8, Height=8))
    process = wine.start(host.exe, env=host.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    host.processes.append(process)
    for piece in (command[:2], command[2:7], command[7:]):
        process.stdin.write(piece)
        process.stdin.flush()
        time.sleep(0.2)
    output, _ = process.communicate(timeout=60)

    assert process.returncode == 0
    assert reply_of(output)["Result"] == 0


@pytest.mark.parametrize("name, saved_name", [
    pytest.param("{m}.png", "sonvikcapture{m}.png", id="a name with an extension"),
    pytest.param("{m}", "sonvikcapture{m}1.jpg", id="a name without a dot gets 1.jpg"),
    pytest.param("", "sonvikcapture1.jpg", id="no name"),
])
def test_the_picture_is_saved_in_the_work_folder_under_sonvikcapture_and_the_name(host, name,
                                                                                  saved_name):
    name, saved_name = name.format(m=host.marker), saved_name.format(m=host.marker)
    command = command_text(CmdType=0, AuthKey="", DefaultPath=name, Width=8, Height=8)

    reply = reply_of(serve(host, frame(command)))

    (capture,) = host.captures()
    assert capture[1].endswith("\\" + saved_name)
    assert reply["LocalPath"] == capture[1]
    assert (log_folder() / saved_name).exists()


def test_an_old_picture_that_cannot_be_deleted_moves_the_capture_to_local_app_data(host):
    name = host.marker + "-locked.png"
    old = log_folder() / ("sonvikcapture" + name)
    old.write_bytes(b"an older picture, locked by another program")
    holder = wine.start(HOLD_FILE, wine.windows_path(old), env=host.env(), stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE)
    try:
        assert holder.stdout.readline().strip() == b"held"
        command = command_text(CmdType=0, AuthKey="", DefaultPath=name, Width=8, Height=8)

        reply = reply_of(serve(host, frame(command)))
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)

    (capture,) = host.captures()
    assert capture[1].lower().endswith("\\sonvikcapture\\sonvikcapture" + name.lower())
    assert reply["Result"] == 0 and reply["LocalPath"] == capture[1]
    assert old.read_bytes() == b"an older picture, locked by another program"
    failures = [line.message for line in read_log_lines()
                if line.message.startswith("deleteFile failed, ") and name in line.message]
    assert failures and failures[0].startswith("deleteFile failed, 32, ")
