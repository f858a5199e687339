"""The process tests' Wine support (tests/support/wine.py) keeps each start's error output in a
folder of its process's own: a process that used it, a benchmark's as a test's, ends without a
word of its own and leaves no such folder behind."""
import os
import subprocess
import sys
from pathlib import Path

import wine

SUPPORT = Path(wine.__file__).resolve().parent
HOLD_FILE = wine.BUILD_DIR / "tests" / "host" / "hold_file.exe"
# Ends with its start's file still open, as a benchmark does.
STARTING_RUN = """
import subprocess, sys
import wine
wine.start(sys.argv[1], sys.argv[2], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL).wait()
"""


def test_a_process_that_started_wine_programs_ends_quietly_and_leaves_no_folder(tmp_path):
    held = tmp_path / "held.txt"
    held.write_text("held")
    build = tmp_path / "build"

    result = subprocess.run([sys.executable, "-c", STARTING_RUN, HOLD_FILE,
                             wine.windows_path(held)],
                            env=dict(os.environ, BUILD_DIR=str(build), PYTHONPATH=str(SUPPORT)),
                            capture_output=True, text=True, timeout=120)

    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    assert list((build / "Testing" / "wine-starts").iterdir()) == []
