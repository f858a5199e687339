"""Lensbridge.exe under double-byte ANSI code pages (932 and 936, from the locale Wine is started
with): commands and results holding characters whose second byte is a backslash or a brace reach
the engine and the page intact, as valid JSON, and name the right file."""
import base64
import subprocess

import pytest

from lensbridge_host import HostInstall
from websocket_page import add_certificate, capture_command, make_certificate
from wine import linux_path

# Per code page: characters whose second byte is 0x5C, 0x7B and 0x7D.
CODE_PAGES = [
    pytest.param(("ja_JP.UTF-8", "\u8868\u30dc\u30de"), id="cp932"),
    pytest.param(("zh_CN.UTF-8", "\u4e57\u4e84\u4e87"), id="cp936"),
]


@pytest.fixture(scope="module")
def certificate(tmp_path_factory):
    return make_certificate(tmp_path_factory.mktemp("tls"))


@pytest.fixture(scope="module")
def locales(tmp_path_factory):
    """The glibc locales compiled for the test: Wine takes the ANSI code page from LC_ALL alone,
    but names files on the Linux side in the locale's character set, which without the compiled
    locale is ASCII, so a file name with these characters could not be created."""
    folder = tmp_path_factory.mktemp("locales")
    for param in CODE_PAGES:
        name = param.values[0][0]
        language, charset = name.split(".")
        subprocess.run(["localedef", "-i", language, "-f", charset, str(folder / name)],
                       check=True, capture_output=True, timeout=120)
    return folder


@pytest.fixture(params=CODE_PAGES)
def host(request, tmp_path, certificate, locales):
    locale, characters = request.param
    install = HostInstall(tmp_path, extra_env={"LC_ALL": locale, "LOCPATH": str(locales)})
    install.characters = characters
    add_certificate(install, certificate)
    install.start(install.command("double-byte", CmdType=-1))
    install.wait_listening(install.ports[0])
    install.wait_listening(install.ports[1])
    yield install
    install.end_all()


def test_a_file_name_of_such_characters_is_saved_and_reported_under_that_name(host, pages):
    chars = host.characters
    page = pages.open(host.ports[0])
    page.send(capture_command(host, chars + ".png", MoreInfo="info " + chars))
    result = page.result()

    assert (result["Result"], result["Type"]) == (0, 1)
    assert result["LocalPath"].endswith("\\sonvikcapture" + host.marker + chars + ".png")
    saved = linux_path(result["LocalPath"]).read_bytes()
    assert saved.startswith(b"\x89PNG")
    assert base64.b64decode(result["Content"]) == saved
    (capture,) = host.captures()
    assert capture[1] == result["LocalPath"]
    assert ["InitCaptureParamW", "26", "info " + chars] in host.journal_lines()


def test_an_engine_text_of_such_characters_reaches_the_page_intact(host, pages):
    chars = host.characters
    text = chars + " C:\\dir\\" + chars + "}\""
    host.set_control(report_type=2, report_text=text, save=0)
    page = pages.open(host.ports[0])
    page.send(capture_command(host, "-text.png"))
    result = page.result()
    assert (result["Result"], result["Type"]) == (0, 2)
    assert result["Info"] == text and result["LocalPath"] == text
