"""Lensbridge.exe under double-byte ANSI code pages (932 and 936, from the locale Wine is started
with): commands and results holding characters whose second byte is a backslash or a brace reach
the engine and the page intact, as valid JSON, and name the right file; a page's own text comes
back in its echo as valid JSON too."""
import base64
import json

import pytest

from glibc_locales import compile_locales, locale_env
from lensbridge_host import HostInstall, frame, reply_of, serve
from websocket_page import (add_certificate, capture_command, capture_fields, frame_text,
                            make_certificate)
from wine import linux_path

# Per code page: characters whose second byte is 0x5C, 0x7B and 0x7D, and a character whose
# UTF-8 form ends in a byte that the code page takes for a lead byte.
CODE_PAGES = [
    pytest.param(("ja_JP.UTF-8", "\u8868\u30dc\u30de", "\u3042"), id="cp932"),
    pytest.param(("zh_CN.UTF-8", "\u4e57\u4e84\u4e87", "\u4e2d"), id="cp936"),
]


@pytest.fixture(scope="module")
def certificate(tmp_path_factory):
    return make_certificate(tmp_path_factory.mktemp("tls"))


@pytest.fixture(scope="module")
def locales(tmp_path_factory):
    """A file name with these characters needs the locales compiled."""
    return compile_locales(tmp_path_factory.mktemp("locales"),
                           [param.values[0][0] for param in CODE_PAGES])


@pytest.fixture(params=CODE_PAGES)
def host(request, tmp_path, certificate, locales):
    locale, characters, echoed_character = request.param
    install = HostInstall(tmp_path, extra_env=locale_env(locales, locale))
    install.characters = characters
    install.echoed_character = echoed_character
    add_certificate(install, certificate)
    install.start(install.command("double-byte", CmdType=-1))
    install.wait_listening()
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


def result_over_websocket(host, pages, command):
    page = pages.open(host.ports[0])
    page.send(frame_text(command))
    return page.result()


def result_over_native_messaging(host, pages, command):
    text = json.dumps(command, separators=(",", ":"), ensure_ascii=False)
    return reply_of(serve(host, frame(text)))


@pytest.mark.parametrize("result_by", [result_over_websocket, result_over_native_messaging],
                         ids=["websocket", "native messaging"])
def test_an_engine_text_of_such_characters_reaches_the_page_intact(host, pages, result_by):
    chars = host.characters
    text = chars + " C:\\dir\\" + chars + "}\""
    host.set_control(report_type=2, report_text=text, save=0)
    result = result_by(host, pages, capture_fields(host, "-text.png"))
    assert (result["Result"], result["Type"]) == (0, 2)
    assert result["Info"] == text and result["LocalPath"] == text


# The page's own text before and after the character; the reply's "command".
ECHOES = [
    pytest.param("", "\\", "echo", id="echo, then a backslash"),
    pytest.param("", '\\"\\\\', "echo", id="echo, then backslashes and a quote"),
    pytest.param("version ", "\\", "version", id="version, then a backslash"),
]


@pytest.mark.parametrize("before, after, command", ECHOES)
def test_an_echo_of_a_page_text_is_valid_json_holding_that_text(host, pages, before, after,
                                                                command):
    text = before + host.echoed_character + after
    page = pages.open(host.ports[0])
    page.send("0" + text)

    assert page.result() == {
        "Content": text, "Height": 0, "Info": "", "LocalPath": "", "Result": 0, "Type": 0,
        "Ver": host.version, "Width": 0, "command": command, "x": 0, "y": 0}
