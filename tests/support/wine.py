"""Running the deliverables under Wine from the Linux side, for the process tests."""
import os
import subprocess
from pathlib import Path

WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
DIST_DIR = Path(os.environ.get("DIST_DIR", Path(__file__).resolve().parents[2] / "dist" / "x64"))
BUILD_DIR = Path(os.environ.get("BUILD_DIR", Path(__file__).resolve().parents[2] / "build" / "x64"))


def require_ready_prefix():
    """The check of the build's Wine wrapper, made before any test starts Wine: without the
    scripts' prefix Wine would make one of its own, unmarked, that every script then refuses."""
    prefix = os.environ.get("WINEPREFIX", "")
    if not prefix or not (Path(prefix) / ".ready").is_file():
        raise RuntimeError(f"wine-run: the Wine prefix {prefix} is not set up; run the tests through"
                           " scripts/test.sh or scripts/dev.sh")


require_ready_prefix()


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


def run(program, *args, timeout=60, env=None, **kwargs):
    """Runs a Windows program to its end and returns the CompletedProcess (bytes output)."""
    return subprocess.run([WINE, str(program), *map(str, args)], capture_output=True,
                          timeout=timeout, env=env or wine_env(), **kwargs)


def start(program, *args, env=None, **kwargs):
    """Starts a Windows program and returns its Popen; the caller ends it."""
    return subprocess.Popen([WINE, str(program), *map(str, args)], env=env or wine_env(), **kwargs)
