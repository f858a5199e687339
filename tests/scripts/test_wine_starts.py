"""Wine starts that Wine's preloader cannot fault (scripts/wine.sh). With randomization off, the
initial stack's place depends only on the size of the environment and the arguments, and a start
dies in the preloader every time at some sizes: every size a caller's environment may have, from
none to 120 KiB, is started through the build's Wine wrapper, several times in a row. The same
starts run where the system refuses to turn randomization off, as containers' default seccomp
profiles do (tests/support/refused_personality.py)."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

import wine
from whole_run import run_whole

WINE_RUN = wine.BUILD_DIR / "wine-run"
HOLD_FILE = wine.BUILD_DIR / "tests" / "host" / "hold_file.exe"
KIB = 1024
SIZES = range(0, 121 * KIB, KIB)
ADDR_NO_RANDOMIZE = 0x0040000
REFUSED_PERSONALITY = [sys.executable, str(Path(wine.__file__).with_name("refused_personality.py"))]


def strings_size(env):
    """What the kernel copies of an environment: NAME=value and a nul for each variable."""
    return sum(len(name.encode()) + len(value.encode()) + 2 for name, value in env.items())


def environment_of(size):
    """An environment of the given size (or as little as the wrapper needs to run, when that is
    more), of variables of up to 4 KiB, as a shell's would be."""
    env = {"PATH": os.environ["PATH"], "HOME": os.environ["HOME"]}
    left = size - strings_size(env)
    while left > 0:
        name = f"CALLER_VARIABLE_{len(env)}"
        value = "v" * max(min(left, 4 * KIB) - len(name) - 2, 0)
        env[name] = value
        left -= len(name) + len(value) + 2
    return env


@pytest.fixture
def held(tmp_path):
    """A file for hold_file.exe to keep open while it runs."""
    path = tmp_path / "held.txt"
    path.write_text("held")
    return path


# With randomization on the stack's place does not follow from the size: one start of each.
@pytest.mark.parametrize("launcher, starts_per_size", [
    pytest.param([], 3, id="as the system is"),
    pytest.param(REFUSED_PERSONALITY, 1, id="where randomization cannot be turned off"),
])
def test_environments_of_every_size_start(held, launcher, starts_per_size):
    failed = []
    for size in SIZES:
        env = environment_of(size)
        for _ in range(starts_per_size):
            done = run_whole([*launcher, WINE_RUN, HOLD_FILE, wine.windows_path(held)], env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            if done.returncode != 0 or done.stdout != b"held\r\n":
                failed.append((strings_size(env), done))
    assert not failed, (
        f"{len(failed)} of {len(SIZES) * starts_per_size} starts failed, with environments of"
        f" {sorted({size for size, _ in failed})} bytes; the first:\n"
        + failed[0][1].stderr.decode(errors="replace"))


def randomization_can_be_turned_off():
    return subprocess.run(["setarch", "-R", "true"], capture_output=True).returncode == 0


def test_wine_runs_with_randomization_off_where_the_system_allows(held):
    """The place the start above relies on: the started program's personality, which Wine's own
    processes inherit."""
    process = wine.start(HOLD_FILE, wine.windows_path(held), stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE)
    try:
        assert process.stdout.readline() == b"held\r\n"
        personality = int((Path("/proc") / str(process.pid) / "personality").read_text(), 16)
        assert bool(personality & ADDR_NO_RANDOMIZE) == randomization_can_be_turned_off()
    finally:
        process.stdin.close()
        assert process.wait(timeout=30) == 0
