"""The set-up's apt steps wait while another apt holds one of apt's locks, naming it, go on once it
is let go, and give up past their limit; the file an earlier set-up wrote into the system's
sources is removed, and nothing else at that path. Each test works on a scratch apt state or file
of its own, never on the machine's."""
import contextlib
import fcntl
import os
import shlex
import subprocess
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
SETUP = ROOT / "scripts" / "setup.sh"
# The script's functions, with its settings changed as a test needs.
SOURCED = '. "$0" && eval "$1" && shift && "$@"'


def run_setup_function(settings, *command, **kwargs):
    return subprocess.Popen(["bash", "-c", SOURCED, str(SETUP), settings, *command], text=True,
                            **kwargs)


def scratch_update(state):
    """An apt-get update of an apt state of the test's own, with no sources: its lists lock is
    state/lists/lock."""
    (state / "lists" / "partial").mkdir(parents=True)
    (state / "cache").mkdir()
    (state / "sources.list.d").mkdir()
    return ["apt_get", "-o", f"Dir::Etc::SourceList={state}/sources.list",
            "-o", f"Dir::Etc::SourceParts={state}/sources.list.d",
            "-o", f"Dir::State::Lists={state}/lists", "-o", f"Dir::Cache={state}/cache",
            "update", "-qq"]


@contextlib.contextmanager
def held(lock):
    """Holds the lock as apt does (a record lock); let go when the block ends."""
    descriptor = os.open(lock, os.O_RDWR | os.O_CREAT, 0o640)
    try:
        fcntl.lockf(descriptor, fcntl.LOCK_EX)
        yield
    finally:
        os.close(descriptor)


def wait_for_text(path, text, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.exists() and text in path.read_text():
            return True
        time.sleep(0.05)
    return False


def holder_text(lock):
    return f"{lock}. It is held by process {os.getpid()} "


def test_apt_waits_while_its_lock_is_held_and_goes_on_once_it_is_let_go(tmp_path):
    command = scratch_update(tmp_path / "apt")
    lock = tmp_path / "apt" / "lists" / "lock"
    errors = tmp_path / "errors.txt"
    with held(lock), errors.open("w") as error_file:
        setup = run_setup_function("APT_LOCK_WAIT_S=120", *command, stderr=error_file)
        try:
            assert wait_for_text(errors, f"setup: waiting for apt's lock: {holder_text(lock)}",
                                 60), errors.read_text()
            assert setup.poll() is None, "it waits while the lock is held"
        except BaseException:
            setup.kill()
            setup.wait(timeout=10)
            raise

    assert setup.wait(timeout=60) == 0, errors.read_text()
    assert "gave up" not in errors.read_text()


def test_past_its_limit_apt_gives_up_naming_the_lock_and_its_holder(tmp_path):
    command = scratch_update(tmp_path / "apt")
    lock = tmp_path / "apt" / "lists" / "lock"
    with held(lock):
        started = time.monotonic()
        setup = run_setup_function("APT_LOCK_WAIT_S=2", *command, stderr=subprocess.PIPE)
        _, errors = setup.communicate(timeout=60)
        waited = time.monotonic() - started

    assert setup.returncode != 0
    assert f"setup: gave up after 2 s waiting for apt's lock: {holder_text(lock)}" in errors
    assert waited >= 2, "it waited its limit first"


def earlier_set_up_text(path):
    # What earlier set-ups wrote, from the system's sources of their day.
    path.write_text("Types: deb-src\nURIs: http://deb.debian.org/debian\n"
                    "Suites: bookworm bookworm-updates\nComponents: main\n"
                    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n")


def someone_else_s_text(path):
    path.write_text("Types: deb-src\nURIs: http://deb.debian.org/debian\n"
                    "Suites: bookworm bookworm-updates\nComponents: main contrib\n"
                    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n")


@pytest.mark.parametrize("make, removed", [
    pytest.param(earlier_set_up_text, True, id="the file an earlier set-up wrote"),
    pytest.param(someone_else_s_text, False, id="a file of the same name written otherwise"),
])
def test_only_the_source_entries_an_earlier_set_up_wrote_are_removed(tmp_path, make, removed):
    old = tmp_path / "capture-bridge-src.sources"
    make(old)
    before = old.read_text()

    setup = run_setup_function(f"OLD_SOURCE_ENTRIES={shlex.quote(str(old))}", "remove_old_source_entries",
                               stdout=subprocess.PIPE)
    output, _ = setup.communicate(timeout=60)

    assert setup.returncode == 0
    assert old.exists() == (not removed)
    if removed:
        assert output == f"setup: removed {old}, which an earlier set-up wrote\n"
    else:
        assert old.read_text() == before
