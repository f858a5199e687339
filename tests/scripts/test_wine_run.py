"""The build's Wine wrapper returns when its program has ended, with what the program wrote passed
on, also when the start is the one that brings up Wine's own processes (services.exe, plugplay...),
which inherit the program's output and keep it open as long as the server lives; that test runs
the wrapper in a prefix of the test's own, under a fresh server of that prefix. A start killed by
SIGSEGV is started again only where Wine's preloader can have killed it before the program ran:
where randomization stays on, and when the start wrote nothing.
A start that a test gives up on ends whole: its Wine program and its relays with the wrapper."""
import os
import subprocess
import sys
import time
from pathlib import Path

import pytest

from scripts_prefix import create_prefix
import wine
from whole_run import end_whole, run_whole, start_whole

ROOT = Path(__file__).resolve().parents[2]
TEMPLATE = ROOT / "cmake" / "wine-run.sh.in"
WINE_RUN = wine.BUILD_DIR / "wine-run"
HOLD_FILE = wine.BUILD_DIR / "tests" / "host" / "hold_file.exe"
SIGSEGV_DEATH = wine.BUILD_DIR / "tests" / "support" / "sigsegv_death.exe"
REFUSED_PERSONALITY = [sys.executable, str(Path(wine.__file__).with_name("refused_personality.py"))]
STARTED_AGAIN = "is started again"


def wrapper_for(prefix, build_dir):
    """The build's wrapper as CMake writes it, for another prefix and build folder."""
    text = TEMPLATE.read_text()
    for name, value in [("WINE_PREFIX", prefix), ("CMAKE_SOURCE_DIR", ROOT),
                        ("CMAKE_BINARY_DIR", build_dir)]:
        text = text.replace(f"@{name}@", str(value))
    wrapper = build_dir / "wine-run"
    wrapper.write_text(text)
    wrapper.chmod(0o755)
    return wrapper


@pytest.fixture
def fresh_server(tmp_path):
    """A prefix of the test's own with a persistent server that no program has used yet."""
    prefix = tmp_path / "wineprefix"
    made = create_prefix(prefix, timeout=300)
    assert made.returncode == 0, made.stderr
    env = dict(os.environ, WINEPREFIX=str(prefix))
    subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)
    yield prefix
    subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


def test_the_wrapper_returns_when_its_program_has_ended(tmp_path, fresh_server):
    held = tmp_path / "held.txt"
    held.write_text("held")
    build = tmp_path / "build"
    build.mkdir()

    # The program returns at once: its standard input is at its end.
    done = run_whole([wrapper_for(fresh_server, build), HOLD_FILE, wine.windows_path(held)],
                     stdin=subprocess.DEVNULL, capture_output=True, timeout=300)

    assert done.returncode == 0, done.stderr.decode(errors="replace")
    assert done.stdout == b"held\r\n"


def randomization_can_be_turned_off(launcher):
    return subprocess.run([*launcher, "setarch", "-R", "true"], capture_output=True).returncode == 0


@pytest.mark.parametrize("launcher, silent", [
    pytest.param([], False, id="as the system is"),
    pytest.param(REFUSED_PERSONALITY, False,
                 id="where randomization cannot be turned off, a start that wrote"),
    pytest.param(REFUSED_PERSONALITY, True,
                 id="where randomization cannot be turned off, a start that wrote nothing"),
])
def test_a_start_killed_by_sigsegv_runs_again_only_where_the_preloader_can_have_killed_it(
        launcher, silent):
    # The wrapper finds out for itself whether randomization can be turned off.
    env = {name: value for name, value in os.environ.items()
           if name != "CAPTURE_BRIDGE_RANDOMIZATION"}
    # A start that wrote ran: the preloader dies before the program writes anything.
    starts = 3 if silent and not randomization_can_be_turned_off(launcher) else 1

    done = run_whole([*launcher, WINE_RUN, SIGSEGV_DEATH, *(["--silent"] if silent else [])],
                     env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)

    errors = done.stderr.decode(errors="replace")
    assert done.returncode == 139, errors
    assert done.stdout.splitlines() == ([] if silent else [b"ran"]) * starts, errors
    assert errors.count("was killed by SIGSEGV") == starts, errors
    assert errors.count(STARTED_AGAIN) == starts - 1, errors
    assert "ended with exit status 139" in errors


def process_group(group):
    """The processes of a process group that have not ended."""
    members = []
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        state, pgrp = fields[0], int(fields[2])
        if pgrp == group and state != "Z":
            members.append(int(stat.parent.name))
    return members


def test_a_start_given_up_ends_with_its_wine_program_and_relays(tmp_path):
    held = tmp_path / "held.txt"
    held.write_text("held")
    # A wrapper killed so keeps its files: they stay in the test's own folder.
    wrapper_run = wrapper_for(os.environ["WINEPREFIX"], tmp_path)
    # The program holds the file until its input ends, which the test keeps open.
    reading, writing = os.pipe()
    try:
        wrapper = start_whole([wrapper_run, HOLD_FILE, wine.windows_path(held)], stdin=reading,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        os.close(reading)
        assert wrapper.stdout.readline() == b"held\r\n"
        started = process_group(wrapper.pid)
        assert len(started) > 1, "the wrapper runs its program and relays"

        end_whole(wrapper)

        deadline = time.monotonic() + 30
        while process_group(wrapper.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        assert not process_group(wrapper.pid), f"still running of {started}"
    finally:
        os.close(writing)
