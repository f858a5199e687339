"""The scripts use or change a Wine prefix only when they made it: anything else at the prefix's
path stays as it is and the script stops. The process tests start Wine only in a prefix that the
scripts have made ready."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

from scripts_prefix import create_prefix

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
