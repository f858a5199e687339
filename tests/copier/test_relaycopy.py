"""Relaycopy.exe under Wine: its output bytes, exit codes and the copy itself."""
import pytest

from wine import DIST_DIR, run, windows_path

RELAYCOPY = DIST_DIR / "Relaycopy.exe"


@pytest.fixture
def source(tmp_path):
    path = tmp_path / "picture 1%20copy%.png"
    path.write_bytes(b"\x89PNG picture bytes")
    return path


def test_copies_and_prints_both_paths_separated_by_crlf(tmp_path, source):
    destination = tmp_path / "out dir" / "copy.png"
    destination.parent.mkdir()
    src, dst = windows_path(source), windows_path(destination)

    result = run(RELAYCOPY, src, dst)

    assert result.returncode == 0
    assert result.stdout == f"{src}\r\n{dst}".encode()
    assert destination.read_bytes() == source.read_bytes()


def test_replaces_an_existing_destination(tmp_path, source):
    destination = tmp_path / "existing.png"
    destination.write_bytes(b"old content that is longer than the new one")

    assert run(RELAYCOPY, windows_path(source), windows_path(destination)).returncode == 0
    assert destination.read_bytes() == source.read_bytes()


def test_ignores_a_third_argument(tmp_path, source):
    destination = tmp_path / "copy.png"
    third = tmp_path / "third.png"

    result = run(RELAYCOPY, windows_path(source), windows_path(destination), windows_path(third))

    assert result.returncode == 0
    assert result.stdout == f"{windows_path(source)}\r\n{windows_path(destination)}".encode()
    assert destination.exists() and not third.exists()


@pytest.mark.parametrize("args", [(), ("only-one-path.png",)])
def test_fewer_than_two_paths_exit_1_without_output(args):
    result = run(RELAYCOPY, *args)

    assert result.returncode == 1
    assert result.stdout == b""


def test_a_failed_copy_exits_2_after_printing(tmp_path):
    missing = windows_path(tmp_path / "missing.png")
    destination = windows_path(tmp_path / "copy.png")

    result = run(RELAYCOPY, missing, destination)

    assert result.returncode == 2
    assert result.stdout == f"{missing}\r\n{destination}".encode()


def test_a_character_outside_the_ansi_code_page_fails_the_copy(tmp_path):
    source = tmp_path / "图片.png"
    source.write_bytes(b"data")

    result = run(RELAYCOPY, windows_path(source), windows_path(tmp_path / "copy.png"))

    assert result.returncode == 2
    assert not (tmp_path / "copy.png").exists()
