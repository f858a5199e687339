"""The record of captures, through the real Lensbridge.exe under Wine over WebSocket, with a
second instance for the pipe: each report settles the first capture started and is that capture's
result alone; a capture holds other callers off until its report is in, whatever else its page
sends meanwhile; a page that went leaves its reports to no one; texts handed over that are no
capture touch nothing of a page's; no answer carries another caller's report; and past the bound
(a host built with a bound of a few seconds), another caller let in gives up every capture before
it, whose reports then reach no one, while what lets no other caller in gives up nothing."""
import base64
import shutil
import time
import urllib.parse

import pytest

import wine
from lensbridge_host import HostInstall, command_line, wait_until
from test_websocket_clipboard import png_size, put_picture_on_clipboard
from websocket_page import capture_command, capture_error, held_reports, wronginput

SHORT_BOUND_PROGRAM = (wine.BUILD_DIR / "tests" / "host" / "short_engine_holding" /
                       "Lensbridge.exe")
# ENGINE_HOLDING_BOUND_MS of that build.
SHORT_BOUND = 6.0
# Longer than the short bound, however busy the machine.
GIVE_UP_LIMIT = 40
WRONG_TEXT = "0" + "{" * 40 + '"AuthKey"'
REPORT_FOR_NO_ONE = "report for no one: type 3"
NOT_TAKEN = "command not taken: the engine is held."
# What an answer keeps of the last report.
KEPT_FIELDS = ("Type", "x", "y", "Width", "Height", "LocalPath")
NO_REPORT = {"Type": 0, "x": 0, "y": 0, "Width": 0, "Height": 0, "LocalPath": ""}


def first_command(install):
    return install.command("holding", CmdType=-1)


@pytest.fixture
def host(request, tmp_path):
    """A host of its own on one plain port; the program it runs in place of the delivered one can
    be given as the fixture's parameter."""
    install = HostInstall(tmp_path)
    program = getattr(request, "param", None)
    if program:
        shutil.copy(program, install.exe)
    (install.dir / "serverset.ini").write_text(install.settings(f"{install.ports[0]},"), newline="")
    install.start(first_command(install))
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


def start_held(host, page, tmp_path, held_picture, captures):
    """The page's capture, started with its report of held_picture held: the engine's start number
    `captures`. The function that lets the report go."""
    release = held_file_report(host, tmp_path, held_picture)
    page.send(capture_command(host, "-" + held_picture.name))
    started(host, captures)
    return release


def capture_held(host, pages, tmp_path, held_picture):
    """A page whose capture has started with its report of held_picture held, another page, and
    the function that lets the report go."""
    capturing, other = pages.open(host.ports[0]), pages.open(host.ports[0])
    return capturing, other, start_held(host, capturing, tmp_path, held_picture, 1)


def started(host, captures):
    assert wait_until(lambda: len(host.captures()) == captures, 20), host.captures()


def answers_before_probe(page, command):
    """Sends the command and an echo behind it: what the page got before the echo's reply. Texts
    of one connection are taken in order, so a refusal, which comes at once, is among them."""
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


def refused_for(page, command, seconds):
    """Whether the capture is refused at every try for that long."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not refused(page, command):
            return False
    return True


def first_host_logged(host, message, times=1):
    """Whether the host of the test has logged the message that many times, waiting for it."""
    pid = host.pid_of(first_command(host))
    return wait_until(lambda: host.messages(pid).count(message) == times, 20)


def wrong_text(host, tmp_path, page):
    page.send(WRONG_TEXT)
    answer = page.result()
    assert wronginput(answer), answer
    return []


def second_capture(host, tmp_path, page):
    return [start_held(host, page, tmp_path, picture(host, "first-again.png"), 2)]


# What the capturing page does while its first report is held, and so what is still to come once
# that report is in.
@pytest.mark.parametrize("meanwhile", [wrong_text, second_capture],
                         ids=lambda meanwhile: meanwhile.__name__.replace("_", " "))
def test_a_capture_holds_other_pages_off_until_every_report_is_in(host, pages, tmp_path,
                                                                   meanwhile):
    first_picture = picture(host, "first.png")
    capturing, other, release_first = capture_held(host, pages, tmp_path, first_picture)
    still_to_come = meanwhile(host, tmp_path, capturing)
    other_command = capture_command(host, "-other.png")
    assert refused(other, other_command)

    release_first()
    assert reported(capturing, [], first_picture)
    for release in still_to_come:
        assert refused(other, other_command)
        release()

    other_picture = picture(host, "other.png")
    host.set_control(**file_report(other_picture))
    assert reported(other, accepted_within(other, other_command, 20), other_picture)


def test_a_report_made_inside_the_start_reaches_its_page_and_leaves_the_engine_free(host, pages):
    capturing, other = pages.open(host.ports[0]), pages.open(host.ports[0])
    own_picture = picture(host, "own.png")
    host.set_control(report_from="inline", **file_report(own_picture))
    capturing.send(capture_command(host, "-own.png"))
    assert reported(capturing, [], own_picture)

    other_picture = picture(host, "other.png")
    host.set_control(report_from="inline", **file_report(other_picture))
    assert reported(other, answers_before_probe(other, capture_command(host, "-other.png")),
                    other_picture)
    assert capturing.silent_for(0.5)


def test_the_reports_of_a_page_that_went_reach_no_one_and_hold_the_others_off(host, pages,
                                                                              tmp_path):
    second, third = pages.open(host.ports[0]), pages.open(host.ports[0])
    second_earlier = picture(host, "second-earlier.png")
    host.set_control(**file_report(second_earlier))
    second.send(capture_command(host, "-second-earlier.png"))
    earlier = second.result()
    assert reported(second, [earlier], second_earlier)

    gone = pages.open(host.ports[0])
    release_gone = start_held(host, gone, tmp_path, picture(host, "gone.png"), 2)
    gone.close()
    # The host takes the close within moments of the page's: the report still to come holds on.
    second_command = capture_command(host, "-second.png")
    assert refused_for(second, second_command, 1)

    release_gone()
    assert first_host_logged(host, REPORT_FOR_NO_ONE)
    # The report went to no one: the record still holds the page's own last report.
    second.send(WRONG_TEXT)
    answer = second.result()
    assert wronginput(answer)
    assert {f: answer[f] for f in KEPT_FIELDS} == {f: earlier[f] for f in KEPT_FIELDS}

    second_picture = picture(host, "second.png")
    release_second = held_file_report(host, tmp_path, second_picture)
    assert accepted_within(second, second_command, 20) == []
    started(host, 3)
    third_command = capture_command(host, "-third.png")
    assert refused(third, third_command)
    release_second()
    assert reported(second, [], second_picture)

    third_picture = picture(host, "third.png")
    host.set_control(**file_report(third_picture))
    assert reported(third, accepted_within(third, third_command, 20), third_picture)
    assert second.silent_for(0.5)


@pytest.mark.parametrize("report", [
    pytest.param({}, id="saved picture"),
    pytest.param({"report_type": 4, "report_text": "text read from the clipboard", "save": 0},
                 id="clipboard text"),
])
@pytest.mark.parametrize("sender", ["another page", "the capturing page"])
def test_a_wrong_text_is_answered_with_the_last_report_only_for_the_page_it_was_for(
        host, pages, report, sender):
    keeps_report = sender == "the capturing page"
    host.set_control(**report)
    capturing, other = pages.open(host.ports[0]), pages.open(host.ports[0])
    capturing.send(capture_command(host, "-first.png"))
    result = capturing.result()
    assert result["Result"] == 0 and result["LocalPath"] and result["Width"] > 0, result

    page = capturing if keeps_report else other
    page.send(WRONG_TEXT)
    answer = page.result()

    assert wronginput(answer)
    assert answer["Content"] == "" and answer["Ver"] == host.version
    expected = {f: result[f] for f in KEPT_FIELDS} if keeps_report else NO_REPORT
    assert {f: answer[f] for f in KEPT_FIELDS} == expected


def hand_over(host, page, command):
    """A second instance hands the command over; the page's echo just before keeps the running
    host taking it. The second instance ends, told "ok"."""
    page.send("xbefore the hand-over")
    assert page.result()["command"] == "echo"
    assert host.run(command, timeout=30).returncode == 0
    assert "recv ok, exit." in host.messages(host.pid_of(command))


def test_texts_handed_over_while_a_page_holds_the_engine_change_nothing_of_its_capture(
        host, pages, tmp_path):
    release = held_reports(host, tmp_path)
    page = pages.open(host.ports[0])
    page.send(capture_command(host, "-held.png"))
    started(host, 1)

    hand_over(host, page, host.command("piped capture", DefaultPath=host.marker + "-piped.png"))
    hand_over(host, page, "lensbridge://" + urllib.parse.quote(WRONG_TEXT[1:], safe=""))
    both_left_alone = first_host_logged(host, NOT_TAKEN, times=2)
    release()

    result = page.result()
    assert (result["Result"], result["Type"]) == (0, 1)
    assert result["LocalPath"].endswith("\\sonvikcapture" + host.marker + "-held.png")
    assert base64.b64decode(result["Content"]) == wine.linux_path(result["LocalPath"]).read_bytes()
    assert page.silent_for(0.5)
    assert len(host.captures()) == 1
    assert both_left_alone


def test_a_hand_over_while_the_pipe_holds_the_engine_reaches_the_page_that_sent_type_minus_1(
        host, pages, tmp_path):
    release = held_reports(host, tmp_path)
    waiting, other = pages.open(host.ports[0]), pages.open(host.ports[0])
    hand_over(host, waiting, host.command("piped", DefaultPath=host.marker + "-piped.png"))
    started(host, 1)
    assert answers_before_probe(waiting, capture_command(host, "-idle.png", CmdType=-1)) == []
    # A handed-over text that is no capture answers no page and leaves the hand-off as it is.
    hand_over(host, waiting, "lensbridge://" + urllib.parse.quote(WRONG_TEXT[1:], safe=""))
    other_command = capture_command(host, "-other.png")
    assert refused(other, other_command)

    release()
    result = waiting.result()
    assert (result["Result"], result["Type"]) == (0, 1)
    assert result["LocalPath"].endswith("\\sonvikcapture" + host.marker + "-piped.png")
    assert other.silent_for(0.5)
    other_picture = picture(host, "other.png")
    host.set_control(**file_report(other_picture))
    assert reported(other, accepted_within(other, other_command, 20), other_picture)


def threaded_file_report(path):
    """A report of path from the engine's own thread: it comes once the reports of earlier starts
    have been made."""
    return {"report_from": "thread", **file_report(path)}


def nothing(host, page, starts):
    """The holder waits."""
    return 0


def capture_again(host, page, starts):
    """The holder's own capture, accepted at once; its report comes behind the held one."""
    host.set_control(**threaded_file_report(picture(host, "again.png")))
    assert answers_before_probe(page, capture_command(host, "-again.png")) == []
    started(host, starts + 1)
    return 1


def capture_of_a_refused_name(host, page, starts):
    """The holder's own capture that starts nothing."""
    assert answers_before_probe(page, capture_command(host, "/../again.png")) == []
    return 0


def let_in_past_the_bound(host, tmp_path, holding, other, again):
    """The holder's first start reports only once the function returned is called, and the holder
    does `again` every third of the bound; the other page's capture, its report of its own
    picture free to come behind the held one, is sent until it is let in. The number of starts
    made for the holder, and that function."""
    release_late = held_file_report(host, tmp_path, picture(host, "late.png"))
    began = time.monotonic()
    holding.send(capture_command(host, "-late.png"))
    started(host, 1)
    starts = 1
    other_command = capture_command(host, "-other.png")
    next_again = began + SHORT_BOUND / 3
    while True:
        if time.monotonic() >= next_again:
            starts += again(host, holding, starts)
            next_again += SHORT_BOUND / 3
        host.set_control(**threaded_file_report(picture(host, "other.png")))
        answers = answers_before_probe(other, other_command)
        if not (answers and capture_error(answers[0])):
            break
        assert time.monotonic() - began < SHORT_BOUND + GIVE_UP_LIMIT, "still refused"
        time.sleep(0.2)
    assert answers == []
    assert time.monotonic() - began >= SHORT_BOUND
    started(host, starts + 1)
    return starts, release_late


# What the holder does every third of the bound while its first start does not report: an engine
# whose capture window a person keeps open, or that never reports.
@pytest.mark.parametrize("host", [SHORT_BOUND_PROGRAM], indirect=True, ids=["bound of seconds"])
@pytest.mark.parametrize("again", [nothing, capture_again, capture_of_a_refused_name],
                         ids=lambda again: again.__name__.replace("_", " "))
def test_a_page_let_in_past_the_bound_receives_its_own_result_and_the_holders_reach_no_one(
        host, pages, tmp_path, again):
    holding, other, third = (pages.open(host.ports[0]) for _ in range(3))
    starts, release_late = let_in_past_the_bound(host, tmp_path, holding, other, again)
    # The other page holds the engine now, from its own beginning.
    third_command = capture_command(host, "-third.png")
    assert refused(third, third_command)

    release_late()
    assert reported(other, [], host.root / "other.png")
    assert first_host_logged(host, REPORT_FOR_NO_ONE, times=starts)
    assert holding.silent_for(0.5)
    holding.send("xstill here")
    assert holding.result()["Content"] == "still here"
    third_picture = picture(host, "third.png")
    host.set_control(**file_report(third_picture))
    assert reported(third, accepted_within(third, third_command, 20), third_picture)


def holders_capture_again(host, page, other):
    """The holder captures again: its report comes behind the held one."""
    capture_again(host, page, 1)
    return [host.root / "again.png"]


def another_pages_refused_name(host, page, other):
    assert answers_before_probe(other, capture_command(host, "/../other.png")) == []
    return []


def held_past_the_bound(host, tmp_path, holding):
    """The holder's capture, whose report is still held once the bound has passed; its picture and
    the function that lets the report go."""
    late_picture = picture(host, "late.png")
    release_late = held_file_report(host, tmp_path, late_picture)
    began = time.monotonic()
    holding.send(capture_command(host, "-late.png"))
    started(host, 1)
    assert wait_until(lambda: time.monotonic() - began >= SHORT_BOUND, SHORT_BOUND + 1)
    return late_picture, release_late


# What comes past the bound, before the holder's late report, and gives up nothing.
@pytest.mark.parametrize("host", [SHORT_BOUND_PROGRAM], indirect=True, ids=["bound of seconds"])
@pytest.mark.parametrize("past_the_bound", [holders_capture_again, another_pages_refused_name],
                         ids=lambda past: past.__name__.replace("_", " "))
def test_past_the_bound_what_lets_no_other_caller_in_gives_up_nothing(host, pages, tmp_path,
                                                                      past_the_bound):
    holding, other = pages.open(host.ports[0]), pages.open(host.ports[0])
    late_picture, release_late = held_past_the_bound(host, tmp_path, holding)
    later_pictures = past_the_bound(host, holding, other)

    release_late()
    for path in [late_picture] + later_pictures:
        assert reported(holding, [], path)
    assert holding.silent_for(0.5)
    assert other.silent_for(0.1)


# A hand-over let in past the bound gives up the page's capture; its result goes to the page in
# the hand-off, and that page, which asked for none of it, is there no longer.
@pytest.mark.parametrize("host", [SHORT_BOUND_PROGRAM], indirect=True, ids=["bound of seconds"])
def test_a_hand_over_let_in_past_the_bound_brings_nothing_to_the_page_it_gave_up(host, pages,
                                                                               tmp_path):
    holding = pages.open(host.ports[0])
    _, release_late = held_past_the_bound(host, tmp_path, holding)
    host.set_control(**threaded_file_report(picture(host, "piped.png")))
    hand_over(host, holding, host.command("piped", DefaultPath=host.marker + "-piped.png"))
    started(host, 2)

    release_late()
    assert first_host_logged(host, REPORT_FOR_NO_ONE)
    assert holding.silent_for(1)


@pytest.mark.parametrize("host", [SHORT_BOUND_PROGRAM], indirect=True, ids=["bound of seconds"])
def test_a_clipboard_read_let_in_past_the_bound_reaches_its_page_alone(host, pages, tmp_path):
    holding, reading = pages.open(host.ports[0]), pages.open(host.ports[0])
    _, release_late = held_past_the_bound(host, tmp_path, holding)
    put_picture_on_clipboard(48, 36)
    # The engine accepts the key: the clipboard is read at once, without a start.
    host.set_control(init_result=1)
    reading.send(capture_command(host, "-read.png", AutoCaptureFlag=4))
    result = reading.result()
    assert (result["Result"], result["Type"], result["Info"]) == (0, 4, "0")
    assert png_size(base64.b64decode(result["Content"])) == (48, 36)

    release_late()
    assert first_host_logged(host, REPORT_FOR_NO_ONE)
    assert holding.silent_for(0.5)
    assert reading.silent_for(0.1)
    assert len(host.captures()) == 1
