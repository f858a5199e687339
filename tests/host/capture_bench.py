"""Benchmark (not a test): captures through Lensbridge.exe on one WebSocket connection, with the
stand-in engine capturing a small rectangle and reporting at once. Prints the command-to-result
time (p50, p95), the host's share of it (the time outside the engine's StartScreenCaptureW), and
the host process's resident memory at idle and after the captures; then the same time for two
pages capturing one after the other, and how many of their captures the other's holding refused. Then the time from sending to
the answer of commands of one byte repeated after "AuthKey", up to the largest message a page may
send: backslashes, which the decoding removes one by one (the host then answers the text left as
too short), and letters, which it keeps (the command does not parse), for what the rest of the
way takes.

The engine's time per capture is taken from the files it writes: its journal line at the start of
StartScreenCaptureW and the picture it saves just before it reports.
Needs WINEPREFIX (a prepared prefix with its server up) and DIST_DIR; scripts/bench.sh sets both."""
import asyncio
import json
import statistics
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "support"))

import websockets  # noqa: E402

from lensbridge_host import HostInstall, log_folder  # noqa: E402

CAPTURES = 60
WARM_UP = 3
SIDE = 64
# (what, the byte, message size); a page may send up to 16 MiB, its first character included.
FILLED_COMMANDS = [("backslashes", "\\", 1 << 20), ("backslashes", "\\", 4 << 20),
                   ("backslashes", "\\", 16 << 20), ("letters", "a", 16 << 20)]
FILLED_ANSWER_TIMEOUT = 600


def resident_kib(linux_pid, field="VmRSS"):
    """The resident size now, or with field VmHWM the highest it has been."""
    for line in Path(f"/proc/{linux_pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(fraction * (len(ordered) - 1)))]


async def measure(install, picture):
    name = picture.name[len("sonvikcapture"):]
    command = {"CmdType": 0, "AuthKey": "bench", "DefaultPath": name, "x": 0, "y": 0,
               "Width": SIDE, "Height": SIDE}
    frame = "0" + urllib.parse.quote(json.dumps(command))
    totals, host_shares = [], []
    async with websockets.connect(f"ws://127.0.0.1:{install.ports[0]}", max_size=None) as ws:
        assert await ws.recv() == "0,welcome!"
        for index in range(WARM_UP + CAPTURES):
            sent = time.time()
            await ws.send(frame)
            reply = json.loads((await asyncio.wait_for(ws.recv(), 30))[1:])
            received = time.time()
            assert reply["Result"] == 0 and reply["Type"] == 1, reply
            engine = picture.stat().st_mtime - install.journal.stat().st_mtime
            if index >= WARM_UP:
                totals.append(received - sent)
                host_shares.append(received - sent - max(engine, 0.0))
    return totals, host_shares


async def measure_alternating_pages(install, picture):
    """Two pages capturing one after the other, each once the other has its result, as pages
    that share the engine well do: the seconds from command to result, and how many captures were
    refused because the other page still held the engine."""
    name = picture.name[len("sonvikcapture"):]
    command = {"CmdType": 0, "AuthKey": "bench", "DefaultPath": name, "x": 0, "y": 0,
               "Width": SIDE, "Height": SIDE}
    frame = "0" + urllib.parse.quote(json.dumps(command))
    totals, refused = [], 0
    url = f"ws://127.0.0.1:{install.ports[0]}"
    async with websockets.connect(url, max_size=None) as first, \
            websockets.connect(url, max_size=None) as second:
        for ws in (first, second):
            assert await ws.recv() == "0,welcome!"
        for index in range(CAPTURES):
            ws = (first, second)[index % 2]
            sent = time.time()
            await ws.send(frame)
            reply = json.loads((await asyncio.wait_for(ws.recv(), 30))[1:])
            totals.append(time.time() - sent)
            if reply["Result"] == -2:
                refused += 1
            else:
                assert reply["Result"] == 0 and reply["Type"] == 1, reply
    return totals, refused


async def measure_filled_commands(install):
    """Seconds from sending each of FILLED_COMMANDS to its answer; None when none came in time."""
    seconds = []
    # No pings: a host busy with one command answers none until it is done.
    async with websockets.connect(f"ws://127.0.0.1:{install.ports[0]}", max_size=None,
                                  ping_interval=None) as ws:
        assert await ws.recv() == "0,welcome!"
        for _, byte, size in FILLED_COMMANDS:
            message = "0AuthKey" + byte * (size - len("0AuthKey"))
            sent = time.time()
            await ws.send(message)
            try:
                reply = json.loads((await asyncio.wait_for(ws.recv(), FILLED_ANSWER_TIMEOUT))[1:])
            except asyncio.TimeoutError:
                seconds.append(None)
                break
            seconds.append(time.time() - sent)
            assert reply["Result"] == -1 and reply["Info"] == "wronginput", reply
    return seconds


def plain_install(folder):
    """A host of its own in folder that listens on one plain port."""
    install = HostInstall(folder, version="bench")
    (install.dir / "serverset.ini").write_text(install.settings(f"{install.ports[0]},"), newline="")
    return install


def main():
    with tempfile.TemporaryDirectory(prefix="capture-bench-") as folder:
        install = plain_install(Path(folder))
        try:
            host = install.start(install.command("bench", CmdType=-1))
            install.wait_listening()
            time.sleep(2)
            idle = resident_kib(host.pid)
            picture = log_folder() / f"sonvikcapture{install.marker}.png"
            totals, host_shares = asyncio.run(measure(install, picture))
            after = resident_kib(host.pid)
            alternating, refused = asyncio.run(measure_alternating_pages(install, picture))
            filled_seconds = asyncio.run(measure_filled_commands(install))
        finally:
            install.end_all()

    ms = lambda seconds: f"{seconds * 1000:.1f} ms"  # noqa: E731
    print(f"captures over one WebSocket connection: {len(totals)} ({SIDE}x{SIDE} PNG, engine reports inline)")
    print(f"command to result     p50 {ms(percentile(totals, 0.5))}   p95 {ms(percentile(totals, 0.95))}"
          f"   mean {ms(statistics.mean(totals))}")
    print(f"host's share          p50 {ms(percentile(host_shares, 0.5))}   p95 {ms(percentile(host_shares, 0.95))}"
          f"   ({100 * sum(host_shares) / sum(totals):.0f}% of the total; a queued result wakes its"
          " listener, whose 100 ms turn is only the upper bound)")
    print(f"host resident memory  idle {idle / 1024:.1f} MiB   after the captures {after / 1024:.1f} MiB"
          " (the Wine process, Wine's own libraries included)")
    print(f"two pages alternating: {len(alternating)} captures, {refused} refused, command to result"
          f" p50 {ms(percentile(alternating, 0.5))}   p95 {ms(percentile(alternating, 0.95))}")
    for (what, _, size), seconds in zip(FILLED_COMMANDS, filled_seconds):
        figure = (f"{seconds * 1000:.0f} ms" if seconds is not None
                  else f"no answer within {FILLED_ANSWER_TIMEOUT} s")
        print(f"command of {size >> 20:2} MiB of {what:<11} to its answer  {figure}")


if __name__ == "__main__":
    main()
