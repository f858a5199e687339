"""Running the deliverables under Wine from the Linux side, for the process tests."""
import atexit
import os
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
# Every Wine start goes through the project's launcher, which keeps Wine's preloader from faulting.
WINE = os.environ.get("WINE", str(ROOT / "scripts" / "wine.sh"))
DIST_DIR = Path(os.environ.get("DIST_DIR", ROOT / "dist" / "x64"))
BUILD_DIR = Path(os.environ.get("BUILD_DIR", ROOT / "build" / "x64"))


def require_ready_prefix():
    """The check of the build's Wine wrapper, made before any test starts Wine: without the
    scripts' prefix Wine would make one of its own, unmarked, that every script then refuses."""
    prefix = os.environ.get("WINEPREFIX", "")
    if not prefix or not (Path(prefix) / ".ready").is_file():
        raise RuntimeError(f"wine-run: the Wine prefix {prefix} is not set up; run the tests through"
                           " scripts/test.sh or scripts/dev.sh")


require_ready_prefix()

# ctest ends a test at its time limit with SIGKILL, after which this process can show nothing: each
# start's error output is written to a file of a folder of this process's own as it comes, and the
# folder is named before the tests run (KEPT_NOTE). A start's file goes when its test is over, the
# folder when the process ends.
KEPT_FOLDER = BUILD_DIR / "Testing" / "wine-starts"
KEPT_FOLDER.mkdir(parents=True, exist_ok=True)
KEPT = Path(tempfile.mkdtemp(prefix="starts.", dir=KEPT_FOLDER))
KEPT_NOTE = (f"wine: the error output of each Wine start, Wine's lines included, is kept in {KEPT}"
             " while its test runs")


def wine_env(**extra):
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env.pop("DISPLAY", None)
    env.update(extra)
    return env


def windows_path(path):
    """The Windows name of a Linux path: Wine maps the Linux root to drive Z:."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def linux_path(windows_path):
    """Where a drive-letter path of the prefix lives on the Linux side, through the prefix's
    drive links (no Wine process needed)."""
    drive, rest = windows_path[:2].lower(), windows_path[2:].lstrip("\\")
    prefix = Path(os.environ.get("WINEPREFIX", Path.home() / ".wine"))
    return (prefix / "dosdevices" / drive).resolve() / rest.replace("\\", "/")


class WineStart:
    """A Windows program a test started, with its error output kept in a file, so that a failed
    test can show how each of its programs ended and what they and Wine said."""

    def __init__(self, program, args, kwargs):
        self.program = Path(program).name
        self.errors = tempfile.NamedTemporaryFile(dir=KEPT, prefix=f"{self.program}.",
                                                  suffix=".err")
        self.process = subprocess.Popen([WINE, str(program), *map(str, args)], stderr=self.errors,
                                        **kwargs)

    def error_output(self):
        self.errors.seek(0)
        return self.errors.read()

    def report(self):
        status = self.process.poll()
        if status is None:
            ending = "still running"
        elif status < 0:
            ending = f"killed by {signal.Signals(-status).name}"
        else:
            ending = f"ended with exit status {status}"
        text = f"{self.program} (process {self.process.pid}): {ending}\n"
        if status == -signal.SIGSEGV:
            text += subprocess.run([ROOT / "scripts" / "wine-segfault.sh", self.program,
                                    str(self.process.pid)], capture_output=True, text=True).stdout
        return text + self.error_output().decode(errors="replace")

    def close(self):
        self.errors.close()


# The Wine starts of the running test, and those of earlier tests that still run.
STARTS = []


@atexit.register
def remove_kept():
    # Each start's file is closed before the folder goes: closed afterwards, at the interpreter's
    # end, it would find its name gone and say so.
    for started in STARTS:
        started.close()
    shutil.rmtree(KEPT, True)


def starts_report():
    return "".join(started.report() for started in STARTS)


def forget_ended_starts():
    for started in [started for started in STARTS if started.process.poll() is not None]:
        started.close()
        STARTS.remove(started)


def launched(program, args, env, kwargs):
    started = WineStart(program, args, dict(kwargs, env=env or wine_env()))
    STARTS.append(started)
    return started


def start(program, *args, env=None, **kwargs):
    """Starts a Windows program and returns its Popen; the caller ends it."""
    return launched(program, args, env, kwargs).process


def run(program, *args, timeout=60, env=None, input=None, **kwargs):
    """Runs a Windows program to its end and returns the CompletedProcess (bytes output)."""
    if input is not None:
        kwargs["stdin"] = subprocess.PIPE
    started = launched(program, args, env, dict(kwargs, stdout=subprocess.PIPE))
    try:
        output, _ = started.process.communicate(input, timeout=timeout)
    except subprocess.TimeoutExpired:
        started.process.kill()
        started.process.wait()
        raise
    return subprocess.CompletedProcess(started.process.args, started.process.returncode, output,
                                       started.error_output())

