"""The build's Wine wrapper returns when its program has ended, with what the program wrote passed
on, also when the start is the one that brings up Wine's own processes (services.exe, plugplay...),
which inherit the program's output and keep it open as long as the server lives. The wrapper runs
in a prefix of the test's own, under a fresh server of that prefix."""
import os
import subprocess
from pathlib import Path

import pytest

from scripts_prefix import create_prefix
import wine

ROOT = Path(__file__).resolve().parents[2]
TEMPLATE = ROOT / "cmake" / "wine-run.sh.in"
HOLD_FILE = wine.BUILD_DIR / "tests" / "host" / "hold_file.exe"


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
    done = subprocess.run([wrapper_for(fresh_server, build), HOLD_FILE, wine.windows_path(held)],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=300)

    assert done.returncode == 0, done.stderr.decode(errors="replace")
    assert done.stdout == b"held\r\n"
