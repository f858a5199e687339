"""Benchmark (not a test): the resident memory of Lensbridge.exe under load on its WebSocket port.
Prints the resident size idle, while several pages each send an echo request of the longest
message, all control bytes (escaped to six times its size), and read nothing, with many idle
connections open, while and after one connection sends echo requests without reading the
replies, and after several pages each echoed one long message. Goals: idle under 40 MiB; never
above 200 MiB. Then, each on a host of its own, for 8 and for 32 pages that each hold a reply of
most of their share unread, for 32 that each read a little of it every fraction of a second,
and for 32 holding theirs unread beside one page that reads a slightly longer reply steadily at
about 300 KiB/s: the highest resident size (goal for 32: under 300 MiB), how long a page that
reads meanwhile waits for its echo and for the result of a 4 MiB picture (goal: each within
10 s) and whether the picture arrived whole, and the size once the host has closed the pages as
pages that stopped reading; for the steady reader, whether the host left it open while it read
and whether its reply arrived whole. Then, each on a host of its own, the highest resident size
while one page reads the result of a large picture (a file the stand-in engine reports, type 3),
and whether the picture arrived whole. Goal: under 300 MiB for a picture of 60 MiB.

Needs WINEPREFIX (a prepared prefix with its server up) and DIST_DIR; scripts/bench.sh sets both."""
import base64
import json
import os
import select
import socket
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "support"))

from capture_bench import plain_install, resident_kib  # noqa: E402
from raw_websocket import (TRICKLING_RECEIVE_BUFFER, SteadyReader, TricklingReader,  # noqa: E402
                           frame_payload, raw_upgrade, read_frame, text_frame)
from websocket_page import frame_text  # noqa: E402
import wine  # noqa: E402

IDLE_CONNECTIONS = 300
FLOOD_BYTES = 256 << 20
FLOOD_MESSAGE_BYTES = 1 << 20
LONG_MESSAGE_PAGES = 16
LONG_MESSAGE_BYTES = 8 << 20
CONTROL_ECHO_PAGES = 8
# The longest message a page may send (kMaxWebSocketMessageBytes).
CONTROL_ECHO_BYTES = 16 << 20
# Pages that each hold most of their share (kConnectionOutputShare) unread: how many, and how:
# holding (reading nothing), trickling (reading a little every fraction of a second), or holding
# beside one page that reads a longer reply steadily (SteadyReader, about 300 KiB/s) from before
# the others ask for theirs.
STALLED_CASES = ((8, "holding"), (32, "holding"), (32, "trickling"), (32, "steady"))
STALLED_REPLY_BYTES = 60 << 20
# Longer than the others': a page holding the most is closed first when nothing else tells.
STEADY_REPLY_BYTES = 63 << 20
# The reading page starts once this many of them have sent their request.
STALLED_BEFORE_READING = 4
READING_PICTURE_MIB = 4
# The host's own figures need a moment to settle after each step.
SETTLE_SECONDS = 2
PICTURE_MIB = (40, 60)
PICTURE_RESULT_SECONDS = 120


def flood_without_reading(port):
    """The bytes of echo requests sent before the host closed the connection (all of them when
    it did not)."""
    connection = raw_upgrade(port)
    connection.settimeout(60)
    request = text_frame(b"x" + b"a" * FLOOD_MESSAGE_BYTES)
    sent = 0
    try:
        while sent < FLOOD_BYTES:
            connection.sendall(request)
            sent += len(request)
    except (ConnectionResetError, BrokenPipeError, ConnectionAbortedError):
        pass
    except socket.timeout:
        print("  (the host stopped reading without closing the connection)")
    finally:
        connection.close()
    return sent


def control_byte_echoes_without_reading(port):
    """What became of each page: closed by the host, answered, or neither within the time."""
    pages = [raw_upgrade(port) for _ in range(CONTROL_ECHO_PAGES)]
    for page in pages:
        read_frame(page)
    request = text_frame(b"x" + b"\x01" * (CONTROL_ECHO_BYTES - 1))
    for page in pages:
        page.sendall(request)
    outcomes = []
    for page in pages:
        page.settimeout(120)
        try:
            # Peeked, not read: the pages never take any of their replies.
            outcomes.append("closed" if page.recv(1, socket.MSG_PEEK) == b"" else "answered")
        except ConnectionResetError:
            outcomes.append("closed")
        except socket.timeout:
            outcomes.append("neither")
    # The host may still be working on replies it is sending.
    time.sleep(SETTLE_SECONDS)
    for page in pages:
        page.close()
    return outcomes


def echo_long_messages(port):
    pages = [raw_upgrade(port) for _ in range(LONG_MESSAGE_PAGES)]
    for page in pages:
        read_frame(page)
        page.sendall(text_frame(b"x" + b"b" * LONG_MESSAGE_BYTES))
        read_frame(page)
    return pages


def capture_command():
    return {"CmdType": 0, "AuthKey": "bench", "DefaultPath": "large.bmp"}


def reading_page_times(port, data):
    """How long a page that reads waits for an echo, and for the result of a capture of the
    picture the stand-in engine reports, and whether that arrived whole."""
    page = raw_upgrade(port)
    page.settimeout(PICTURE_RESULT_SECONDS)
    read_frame(page)
    start = time.monotonic()
    page.sendall(text_frame(b"xreading"))
    read_frame(page)
    echo = time.monotonic() - start
    start = time.monotonic()
    page.sendall(text_frame(frame_text(capture_command()).encode()))
    record = json.loads(read_frame(page)[2][1:])
    capture = time.monotonic() - start
    page.close()
    whole = record["Result"] == 0 and base64.b64decode(record["Content"]) == data
    return echo, capture, whole


def control_byte_request(reply_bytes):
    return text_frame(b"x" + b"\x01" * (reply_bytes // 6))


def steady_page(port):
    """A page that asked for a reply of STEADY_REPLY_BYTES and reads it steadily from its first
    bytes on."""
    page = raw_upgrade(port)
    page.settimeout(PICTURE_RESULT_SECONDS)
    read_frame(page)
    page.sendall(control_byte_request(STEADY_REPLY_BYTES))
    select.select([page], [], [], PICTURE_RESULT_SECONDS)
    return SteadyReader(page)


def steady_outcome(reader):
    """What became of the steady reader: closed by the host while it read, or kept, with its rate
    and whether the rest of its reply arrived whole once it read on at once."""
    rate = reader.bytes_per_second() / 1024
    read = len(reader.received) / (1 << 20)
    if reader.closed.is_set():
        return f"closed by the host after {read:.1f} MiB read at {rate:.0f} KiB/s"
    whole = (reader.whole_frame_arrives() and json.loads(frame_payload(reader.received)[1:])[
        "Content"] == "\x01" * (STEADY_REPLY_BYTES // 6))
    return (f"kept, {read:.1f} MiB read at {rate:.0f} KiB/s, then "
            + ("the rest of its reply arrived whole" if whole else "closed before the rest"))


def stalled_shares(folder, count, how):
    """On a host of its own: its highest while count pages each hold a reply of most of their
    share unread (trickling: while each reads a little of it now and then; steady: beside a page
    that reads its own steadily) and a page that reads is served meanwhile, that page's times,
    and the host's size once it has closed the pages as pages that stopped reading, with the
    time that took, and what became of the steady reader."""
    trickling = how == "trickling"
    name = f"{how}-{count}"
    install = plain_install(folder / name)
    picture = folder / f"{name}.bmp"
    data = os.urandom(READING_PICTURE_MIB << 20)
    picture.write_bytes(data)
    install.set_control(report_type=3, report_text=wine.windows_path(picture), save=0)
    try:
        host = install.start(install.command("bench", CmdType=-1))
        install.wait_listening()
        time.sleep(SETTLE_SECONDS)
        idle = resident_kib(host.pid)
        receive_buffer = TRICKLING_RECEIVE_BUFFER if trickling else None
        pages = [raw_upgrade(install.ports[0], receive_buffer=receive_buffer)
                 for _ in range(count)]
        for page in pages:
            read_frame(page)
        steady = steady_page(install.ports[0]) if how == "steady" else None
        readers = []
        if trickling:
            # From the first byte of each reply on, which may be long in coming.
            for page in pages:
                page.settimeout(PICTURE_RESULT_SECONDS)
            readers = [TricklingReader(page) for page in pages]
        request = control_byte_request(STALLED_REPLY_BYTES)
        enough_sent = threading.Event()

        def send_requests():
            for number, page in enumerate(pages, 1):
                try:
                    page.sendall(request)
                except OSError:
                    pass
                if number == STALLED_BEFORE_READING:
                    enough_sent.set()
            enough_sent.set()
        sender = threading.Thread(target=send_requests)
        sender.start()
        enough_sent.wait()
        echo, capture, whole = reading_page_times(install.ports[0], data)
        sender.join()
        # Each reply is queued once its first bytes arrive, or its page closed.
        for page in pages:
            select.select([page], [], [], 120)
        time.sleep(SETTLE_SECONDS)
        highest = resident_kib(host.pid, "VmHWM")
        start = time.monotonic()
        deadline = start + 180
        # The steady reader still holds the rest of its reply.
        settled = idle + (16 << 10) + (STEADY_REPLY_BYTES >> 10 if steady else 0)
        while resident_kib(host.pid) > settled and time.monotonic() < deadline:
            time.sleep(1)
        after, waited = resident_kib(host.pid), time.monotonic() - start
        kept = steady_outcome(steady) if steady else ""
        for reader in readers:
            reader.stop()
        for page in pages:
            page.close()
        if steady:
            steady.stop()
            steady.connection.close()
    finally:
        install.end_all()
        picture.unlink()
    return highest, (echo, capture, whole), after, waited, kept


def picture_result(folder, mib):
    """On a host of its own: its resident size idle, its highest while one page reads the result
    of a picture of mib MiB, and what the page got."""
    install = plain_install(folder / f"picture-{mib}")
    picture = folder / f"picture-{mib}.bmp"
    data = os.urandom(mib << 20)
    picture.write_bytes(data)
    install.set_control(report_type=3, report_text=wine.windows_path(picture), save=0)
    try:
        host = install.start(install.command("bench", CmdType=-1))
        install.wait_listening()
        time.sleep(SETTLE_SECONDS)
        idle = resident_kib(host.pid)
        page = raw_upgrade(install.ports[0])
        page.settimeout(PICTURE_RESULT_SECONDS)
        read_frame(page)
        page.sendall(text_frame(frame_text(capture_command()).encode()))
        try:
            payload = read_frame(page)[2]
        except (AssertionError, OSError):
            payload = b""
        highest = resident_kib(host.pid, "VmHWM")
        page.close()
    finally:
        install.end_all()
        picture.unlink()
    if not payload:
        return idle, highest, "closed by the host before the result arrived"
    record = json.loads(payload[1:])
    whole = record["Result"] == 0 and base64.b64decode(record["Content"]) == data
    return idle, highest, ("arrived whole" if whole else
                           f"Result {record['Result']}, {record['Info']!r}, not the picture")


def main():
    with tempfile.TemporaryDirectory(prefix="memory-bench-") as folder:
        install = plain_install(Path(folder))
        port = install.ports[0]
        idle_pages = []
        try:
            host = install.start(install.command("bench", CmdType=-1))
            install.wait_listening()
            time.sleep(SETTLE_SECONDS)
            idle = resident_kib(host.pid)

            # First, so that the highest figure yet is this case's own.
            control_outcomes = control_byte_echoes_without_reading(port)
            during_control_echoes = resident_kib(host.pid, "VmHWM")

            idle_pages = [raw_upgrade(port) for _ in range(IDLE_CONNECTIONS)]
            for page in idle_pages:
                read_frame(page)
            time.sleep(SETTLE_SECONDS)
            with_connections = resident_kib(host.pid)

            sent = flood_without_reading(port)
            during_flood = resident_kib(host.pid, "VmHWM")
            time.sleep(SETTLE_SECONDS)
            after_flood = resident_kib(host.pid)

            long_pages = echo_long_messages(port)
            time.sleep(SETTLE_SECONDS)
            after_long = resident_kib(host.pid)
            for page in long_pages:
                page.close()
            highest = resident_kib(host.pid, "VmHWM")
        finally:
            for page in idle_pages:
                page.close()
            install.end_all()

        stalled = [(count, how, stalled_shares(Path(folder), count, how))
                   for count, how in STALLED_CASES]
        pictures = [(mib, picture_result(Path(folder), mib)) for mib in PICTURE_MIB]

    outcome = (f"closed by the host after {sent / (1 << 20):.0f} MiB" if sent < FLOOD_BYTES
               else "all sent, not closed by the host")
    control_outcome = ", ".join(f"{control_outcomes.count(kind)} {kind}"
                                for kind in ("closed", "answered", "neither")
                                if kind in control_outcomes)
    rows = [
        ("idle", idle, "goal: under 40 MiB"),
        (f"{CONTROL_ECHO_PAGES} pages each echoing {CONTROL_ECHO_BYTES >> 20} MiB of control bytes, "
         "reading none: highest yet", during_control_echoes, control_outcome),
        (f"{IDLE_CONNECTIONS} idle connections open", with_connections, ""),
        (f"one page sending {FLOOD_BYTES >> 20} MiB of echoes, reading none: highest yet",
         during_flood, outcome),
        ("  after that page's connection ended", after_flood, ""),
        (f"after {LONG_MESSAGE_PAGES} pages each echoed {LONG_MESSAGE_BYTES >> 20} MiB (still open)",
         after_long, ""),
        ("highest of the whole run", highest, "goal: never above 200 MiB"),
    ]
    for count, how, (during, (echo, capture, whole), after, waited, kept) in stalled:
        goal = "; goal: under 300 MiB" if count == 32 else ""
        picture = "arrived whole" if whole else "not the picture"
        doing = "trickling through" if how == "trickling" else "holding"
        beside = (f", one reading at {SteadyReader.BYTES_PER_SECOND >> 10} KiB/s"
                  if how == "steady" else "")
        rows += [
            (f"{count} pages each {doing} a {STALLED_REPLY_BYTES >> 20} MiB reply unread"
             f"{beside} (a host of its own): highest", during,
             f"a page reading meanwhile: echo in {echo:.1f} s, {READING_PICTURE_MIB} MiB picture "
             f"in {capture:.1f} s, {picture}{goal}"),
            ("  once it has closed those past its bound (the rest still trickle)"
             if how == "trickling" else "  once it has closed them as pages that stopped reading",
             after, f"after {waited:.0f} s" + (f"; the steady page: {kept}" if kept else "")),
        ]
    for mib, (idle_before, during, received) in pictures:
        goal = "; goal: under 300 MiB" if mib == 60 else ""
        rows += [
            ("a host of its own, idle", idle_before, ""),
            (f"  one page reading the result of a {mib} MiB picture: highest", during,
             received + goal),
        ]
    print("host resident memory (the Wine process, Wine's own libraries included)")
    for label, kib, note in rows:
        print(f"{label:<72} {kib / 1024:6.1f} MiB   {note}".rstrip())


if __name__ == "__main__":
    main()
