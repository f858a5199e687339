"""Test runs of two users on one machine: neither takes a port the other's run holds, and nothing
another user leaves or holds in the temporary folder fails or stalls a run. Each run is a process
of its own, the second user's started as nobody, with a sticky world-writable folder of the test's
own as its temporary folder, as /tmp is. The test's folders lie under /tmp, not under TMPDIR, which
may be a folder of this user's alone (mode 0700, as a per-user temporary folder is)."""
import os
import random
import select
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

import reserved_ports

HERE = Path(__file__).resolve().parent
# The second user's processes.
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]
# A run that reserves one port and holds it until its standard input closes, as a test process
# holds its ports until it ends. The seed fixes where its search starts: two runs given one seed
# try the same ports in the same order.
RESERVING_RUN = """
import random, sys
import reserved_ports
random.seed(int(sys.argv[1]))
print(reserved_ports.reserve_port(), flush=True)
sys.stdin.read()
"""
# A file in the temporary folder made by the process, every byte of it locked until its standard
# input closes.
LOCKING_RUN = """
import fcntl, sys
with open(sys.argv[1], "a+b") as held:
    fcntl.lockf(held, fcntl.LOCK_EX)
    print("held", flush=True)
    sys.stdin.read()
"""
# Long enough for a Python start on a busy machine; a run that stalls is still waiting then.
PROMPT = 60

pytestmark = pytest.mark.skipif(os.geteuid() != 0,
                                reason="starting a second user's processes needs root")


# A folder every user can pass through, whatever TMPDIR names.
SHARED_ROOT = "/tmp"


@pytest.fixture
def reachable():
    """A folder of the test's own that the second user can reach, removed with what it holds."""
    with tempfile.TemporaryDirectory(dir=SHARED_ROOT, prefix="lensbridge-two-users.") as folder:
        os.chmod(folder, 0o755)
        yield Path(folder)


@pytest.fixture
def shared_tmp(reachable):
    folder = reachable / "tmp"
    folder.mkdir()
    folder.chmod(0o1777)
    return folder


@pytest.fixture
def modules(reachable):
    """The module under test, copied where the second user can read it: nothing of the checkout,
    which may lie under a folder of mode 0700 (root's home folder is one)."""
    folder = reachable / "modules"
    folder.mkdir()
    folder.chmod(0o755)
    shutil.copy(HERE / "reserved_ports.py", folder)
    return folder


@pytest.fixture
def runs(shared_tmp, modules):
    """Starts processes as a user (prefix: the command that switches to that user); each is held
    until the test ends."""
    started = []

    def start(prefix, script, *args):
        process = subprocess.Popen([*prefix, sys.executable, "-c", script, *map(str, args)],
                                   cwd=shared_tmp, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   text=True, env={**os.environ, "TMPDIR": str(shared_tmp),
                                                   "PYTHONPATH": str(modules)})
        started.append(process)
        return process

    yield start
    for process in started:
        process.stdin.close()
        process.wait(timeout=PROMPT)


def first_line(process):
    """The process's first line, which it prints at once; an error's trace is in the test's
    captured error output."""
    assert select.select([process.stdout], [], [], PROMPT)[0], f"no line in {PROMPT} s"
    line = process.stdout.readline().strip()
    assert line, f"the process ended with {process.wait()} before its line"
    return line


@pytest.mark.parametrize("first, then", [(AS_NOBODY, []), ([], AS_NOBODY)],
                         ids=["nobody then this user", "this user then nobody"])
def test_a_port_another_users_run_holds_is_skipped(runs, first, then):
    seed = random.randrange(2**32)
    held = int(first_line(runs(first, RESERVING_RUN, seed)))
    assert int(first_line(runs(then, RESERVING_RUN, seed))) != held


def test_another_users_file_at_the_old_lock_path_is_no_hindrance(runs, shared_tmp):
    """Made first by another user and locked whole, as a run of an earlier version left it."""
    old_lock = shared_tmp / "lensbridge-test-ports.lock"
    assert first_line(runs(AS_NOBODY, LOCKING_RUN, old_lock)) == "held"
    port = int(first_line(runs([], RESERVING_RUN, random.randrange(2**32))))
    assert port in reserved_ports.candidates()
