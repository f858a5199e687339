"""The stand-in engine's export tables: the front ends fetch the three entry points by their plain
names, so the 32-bit build must not export stdcall-decorated names (InitScreenCaptureW@4).

The 32-bit build cannot run here, so its table is read from the file. Its dist folder is the
sibling of this build's: dist/x86 beside dist/x64, or build/<name>-x86/dist beside
build/<name>-x64. The 32-bit check is skipped only when that build is absent."""
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

DIST_DIR = Path(os.environ["DIST_DIR"])
BUILD_DIR = Path(os.environ["BUILD_DIR"])
EXPORTS = ["InitCaptureParamW", "InitScreenCaptureW", "StartScreenCaptureW"]
OBJDUMP = {"x64": "x86_64-w64-mingw32-objdump", "x86": "i686-w64-mingw32-objdump"}
MACHINE = {"x64": "pei-x86-64", "x86": "pei-i386"}


def x86_dist_dir():
    if DIST_DIR.name == "x64":
        return DIST_DIR.with_name("x86")
    if BUILD_DIR.name.endswith("-x64"):
        return BUILD_DIR.with_name(BUILD_DIR.name[:-len("x64")] + "x86") / "dist"
    return None


def library(arch):
    if arch == "x64":
        return DIST_DIR / "SonvikCapture.dll"
    folder = x86_dist_dir()
    return folder / "SonvikCapture.dll" if folder else None


def headers(arch, path):
    tool = shutil.which(OBJDUMP[arch])
    assert tool, OBJDUMP[arch] + " is missing"
    result = subprocess.run([tool, "-p", str(path)], capture_output=True, text=True, timeout=60,
                            check=True)
    return result.stdout


def exported_names(dump):
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    return re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", table.split("\n\n", 1)[0], re.MULTILINE)


@pytest.mark.parametrize("arch", ["x64", "x86"])
def test_the_library_exports_exactly_the_three_plain_names(arch):
    path = library(arch)
    if arch == "x86" and (path is None or not path.exists()):
        pytest.skip("no 32-bit build beside this one")
    assert path.exists(), path
    dump = headers(arch, path)
    assert "file format " + MACHINE[arch] in dump
    assert sorted(exported_names(dump)) == EXPORTS
    assert "@" not in " ".join(exported_names(dump))
