"""Whose capture is under way, through the real Lensbridge.exe under Wine over WebSocket: a page's
capture holds other pages off until the engine has reported every start made for it and the page
has its result, whatever else the page sends meanwhile; an engine that does not report holds them
off for a while only (a host built with a bound of a few seconds), and its late report then goes
to the page that captures next."""
import base64
import shutil
import time

import pytest

import wine
from lensbridge_host import HostInstall, wait_until
from websocket_page import capture_command, capture_error, held_reports, wronginput

SHORT_TURN_PROGRAM = wine.BUILD_DIR / "tests" / "host" / "short_capture_turn" / "Lensbridge.exe"
# Longer than the short bound (CAPTURE_TURN_BOUND_MS of that build), however busy the machine.
GIVE_UP_LIMIT = 40


@pytest.fixture
def host(request, tmp_path):
    """A host of its own on one plain port; the program it runs in place of the delivered one can
    be given as the fixture's parameter."""
    install = HostInstall(tmp_path)
    program = getattr(request, "param", None)
    if program:
        shutil.copy(program, install.exe)
    (install.dir / "serverset.ini").write_text(install.settings(f"{install.ports[0]},"), newline="")
    install.start(install.command("turn", CmdType=-1))
    install.wait_listening()
    yield install
    install.end_all()


def picture(host, name):
    path = host.root / name
    path.write_bytes(b"\x89PNG " + name.encode() + bytes(range(64)))
    return path


def file_report(path):
    """Control values for a report that names its own picture file."""
    return {"report_type": 3, "report_text": wine.windows_path(path), "save": 0}


def held_file_report(host, tmp_path, path):
    """The next capture reports path once the function returned is called."""
    return held_reports(host, tmp_path, gate_name=path.name + ".gate", **file_report(path))


def capture_held(host, pages, tmp_path, held_picture):
    """A page whose capture has started with its report of held_picture held, another page, and
    the function that lets the report go."""
    release = held_file_report(host, tmp_path, held_picture)
    capturing, other = pages.open(host.ports[0]), pages.open(host.ports[0])
    capturing.send(capture_command(host, "-held.png"))
    started(host, 1)
    return capturing, other, release


def started(host, captures):
    assert wait_until(lambda: len(host.captures()) == captures, 20), host.captures()


def answers_before_probe(page, command):
    """Sends the command and an echo behind it: what the page got before the echo's reply. Texts
    of one connection are taken in turn, so a refusal, which comes at once, is among them."""
    page.send(command)
    page.send("xprobe")
    answers = []
    while (answer := page.result())["command"] != "echo":
        answers.append(answer)
    return answers


def refused(page, command):
    answers = answers_before_probe(page, command)
    return len(answers) == 1 and capture_error(answers[0])


def accepted_within(page, command, seconds):
    """Sends the capture until it is accepted; what came before the probe's reply then."""
    deadline = time.monotonic() + seconds
    while True:
        answers = answers_before_probe(page, command)
        if not (answers and capture_error(answers[0])):
            return answers
        assert time.monotonic() < deadline, "the capture was still refused"
        time.sleep(0.2)


def reported(page, answers, path):
    """Whether the page's result, come before the probe's reply or after it, is path's picture."""
    result = answers[0] if answers else page.result()
    return (result["Result"], result["Type"], base64.b64decode(result["Content"])) == (
        0, 3, path.read_bytes())


def wrong_text(host, tmp_path, page):
    page.send("0" + "{" * 40 + '"AuthKey"')
    answer = page.result()
    assert wronginput(answer), answer
    return []


def second_capture(host, tmp_path, page):
    release = held_file_report(host, tmp_path, picture(host, "first-again.png"))
    page.send(capture_command(host, "-again.png"))
    started(host, 2)
    return [release]


# What the capturing page does while its first report is held, and so what is still owed once
# that report is in.
@pytest.mark.parametrize("meanwhile", [wrong_text, second_capture],
                         ids=lambda meanwhile: meanwhile.__name__.replace("_", " "))
def test_a_capture_holds_other_pages_off_until_every_report_is_in(host, pages, tmp_path,
                                                                   meanwhile):
    first_picture = picture(host, "first.png")
    capturing, other, release_first = capture_held(host, pages, tmp_path, first_picture)
    still_owed = meanwhile(host, tmp_path, capturing)
    other_command = capture_command(host, "-other.png")
    assert refused(other, other_command)

    release_first()
    assert reported(capturing, [], first_picture)
    for release in still_owed:
        assert refused(other, other_command)
        release()

    other_picture = picture(host, "other.png")
    host.set_control(**file_report(other_picture))
    assert reported(other, accepted_within(other, other_command, 20), other_picture)


@pytest.mark.parametrize("host", [SHORT_TURN_PROGRAM], indirect=True, ids=["bound of seconds"])
def test_an_engine_that_does_not_report_holds_other_pages_off_for_a_while_only(host, pages,
                                                                             tmp_path):
    late_picture = picture(host, "late.png")
    given_up, other, release_late = capture_held(host, pages, tmp_path, late_picture)
    other_command = capture_command(host, "-other.png")
    assert refused(other, other_command)

    host.set_control(report=0)
    answers = accepted_within(other, other_command, GIVE_UP_LIMIT)
    assert answers == []
    started(host, 2)
    release_late()

    # The report names no capture: the late one reaches the page that captures now.
    assert reported(other, [], late_picture)
    given_up.send("xstill here")
    assert given_up.result()["Content"] == "still here"
