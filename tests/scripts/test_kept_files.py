"""A new run of the test command starts without the files that tests ctest ended in earlier runs
left in the build (scripts/kept-files.sh); the rest of the build's Testing folder stays."""
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
KEPT_FILES_SCRIPT = ROOT / "scripts" / "kept-files.sh"


def test_the_files_that_ended_tests_left_are_removed_and_nothing_else(tmp_path):
    testing = tmp_path / "Testing"
    left = [testing / "wine-run" / "named_pipe_test.exe.4242.err",
            testing / "wine-starts" / "starts.k3p_x1" / "Lensbridge.exe.mn8dq2.err"]
    kept = [testing / "Temporary" / "LastTest.log", tmp_path / "CMakeCache.txt"]
    for path in left + kept:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("lines")

    subprocess.run(["bash", "-c", '. "$0" && kept_files_remove "$1"', KEPT_FILES_SCRIPT, tmp_path],
                   check=True, timeout=60)

    assert not (testing / "wine-run").exists() and not (testing / "wine-starts").exists()
    assert all(path.read_text() == "lines" for path in kept)
