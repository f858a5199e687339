"""The scripts use or change a Wine prefix only when they made it: anything else at the prefix's
path stays as it is and the script stops, and the server of a user's own prefix is left running.
A prefix whose making failed is not marked ready, whatever the caller's shell options. The process
tests start Wine only in a prefix that the scripts have made ready."""
import os
import subprocess
import sys
import time
from pathlib import Path

import pytest

from scripts_prefix import create_prefix, run_with_prefix_script

ROOT = Path(__file__).resolve().parents[2]
SUPPORT = ROOT / "tests" / "support"
NOT_READY = "is not set up; run the tests through scripts/test.sh or scripts/dev.sh"


def state_of(path):
    """What stands at the path: a link's target, else the names and contents below it."""
    if path.is_symlink():
        return ("link", os.readlink(path))
    if path.is_file():
        return ("file", path.read_bytes())
    return ("folder", sorted((str(p.relative_to(path)), p.read_bytes() if p.is_file() else None)
                             for p in path.rglob("*")))


def ready_without_mark(path):
    path.mkdir()
    (path / ".ready").touch()
    (path / "user.reg").write_text("someone's own settings")


def unmarked_folder(path):
    path.mkdir()
    (path / "drive_c").mkdir()


def dangling_link(path):
    path.symlink_to(path.parent / "gone")


def link_to_a_folder(path):
    (path.parent / "elsewhere").mkdir()
    path.symlink_to(path.parent / "elsewhere")


def plain_file(path):
    path.write_text("not a prefix")


@pytest.mark.parametrize("make", [
    pytest.param(ready_without_mark, id="a folder holding .ready but no mark"),
    pytest.param(unmarked_folder, id="a folder without the mark"),
    pytest.param(dangling_link, id="a dangling link"),
    pytest.param(link_to_a_folder, id="a link to a folder"),
    pytest.param(plain_file, id="a file"),
])
def test_what_the_scripts_did_not_make_is_refused_and_left_as_it_is(tmp_path, make):
    prefix = tmp_path / "wineprefix"
    make(prefix)
    before = state_of(prefix)

    result = create_prefix(prefix)

    assert result.returncode != 0
    assert "was not made by these scripts; it is left as it is" in result.stderr
    assert state_of(prefix) == before
    assert not (tmp_path / "gone").exists()


@pytest.mark.parametrize("make", [
    pytest.param(lambda path: None, id="no prefix"),
    pytest.param(unmarked_folder, id="a prefix that is not ready"),
])
def test_the_process_tests_refuse_a_prefix_that_is_not_ready(tmp_path, make):
    prefix = tmp_path / "wineprefix"
    make(prefix)

    result = subprocess.run([sys.executable, "-c", "import wine"], capture_output=True, text=True,
                            timeout=60, env=dict(os.environ, WINEPREFIX=str(prefix),
                                                 PYTHONPATH=str(SUPPORT)))

    assert result.returncode != 0
    assert f"wine-run: the Wine prefix {prefix} {NOT_READY}" in result.stderr


@pytest.mark.parametrize("commands", [
    pytest.param('wine_prefix_use "$1" && wine_prefix_create', id="in an && list"),
    pytest.param('wine_prefix_use "$1"; wine_prefix_create', id="as a command of its own"),
    pytest.param('set -e; wine_prefix_use "$1" && wine_prefix_create',
                 id="in an && list under set -e"),
])
def test_a_prefix_whose_wine_starts_fail_is_not_marked_ready(tmp_path, commands):
    prefix = tmp_path / "wineprefix"
    # Wine refuses to make a 32-bit prefix with the 64-bit loader: every start fails.
    result = run_with_prefix_script(commands, prefix, env=dict(os.environ, WINEARCH="win32"),
                                    timeout=300)

    assert result.returncode != 0, result.stderr
    assert "wine-prefix.sh: wine wineboot failed in" in result.stderr
    assert not (prefix / ".ready").exists()


def holds_its_lock(server):
    """Whether a wineserver has its prefix's lock file open, which "wineserver -k" looks for."""
    try:
        return any(os.readlink(fd).endswith("/lock")
                   for fd in (Path("/proc") / str(server.pid) / "fd").iterdir())
    except OSError:
        return False


def test_the_server_of_a_prefix_the_scripts_did_not_make_is_left_running(tmp_path):
    """As the test command ends after refusing the prefix its build names."""
    prefix = tmp_path / "wineprefix"
    unmarked_folder(prefix)
    server = subprocess.Popen(["wineserver", "--foreground", "--persistent"],
                              env=dict(os.environ, WINEPREFIX=str(prefix)),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while not holds_its_lock(server) and server.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        assert holds_its_lock(server), "the user's server is up"

        result = run_with_prefix_script(
            'wine_prefix_use "$1" && trap wine_server_stop EXIT && wine_prefix_create', prefix)

        assert "was not made by these scripts; it is left as it is" in result.stderr
        assert server.poll() is None, "the user's server was ended"
    finally:
        server.kill()
        server.wait()
