"""Glibc locales compiled for a test: Wine takes the ANSI code page from LC_ALL alone, but names
files on the Linux side in the locale's character set, which without the compiled locale is
ASCII, so a file name with non-ASCII characters could be neither made nor found."""
import subprocess


def compile_locales(folder, names):
    """Compiles each locale (language_TERRITORY.CHARSET) into folder; returns the folder."""
    for name in names:
        language, charset = name.split(".")
        subprocess.run(["localedef", "-i", language, "-f", charset, str(folder / name)],
                       check=True, capture_output=True, timeout=120)
    return folder


def locale_env(folder, name):
    """The variables that start a program under the compiled locale."""
    return {"LC_ALL": name, "LOCPATH": str(folder)}
