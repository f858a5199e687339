"""Lensbridge.exe installed under a folder whose name the ANSI code page (1252) cannot hold, such
as a user's folder in Cyrillic or Chinese letters, reads its serverset.ini and its TLS files beside
it all the same and serves pages with those settings, plain and over TLS."""
import pytest

from glibc_locales import compile_locales, locale_env
from lensbridge_host import PAGE_HOST, HostInstall
from websocket_page import add_certificate, client_tls, make_certificate

# Code page 1252, with file names on the Linux side in UTF-8.
LOCALE = "en_US.UTF-8"


@pytest.fixture(scope="module")
def locales(tmp_path_factory):
    return compile_locales(tmp_path_factory.mktemp("locales"), [LOCALE])


@pytest.fixture(scope="module")
def certificate(tmp_path_factory):
    return make_certificate(tmp_path_factory.mktemp("tls"))


@pytest.mark.parametrize("folder", [
    pytest.param("\u0421\u043d\u0438\u043c\u043a\u0438", id="cyrillic"),
    pytest.param("\u622a\u56fe", id="chinese"),
])
def test_a_host_under_such_a_folder_serves_pages_with_the_settings_and_tls_files_beside_it(
        tmp_path, locales, certificate, pages, folder):
    install = HostInstall(tmp_path / folder, extra_env=locale_env(locales, LOCALE))
    add_certificate(install, certificate)
    try:
        install.start(install.command("folder", CmdType=-1))
        for port, tls in ((install.ports[0], None), (install.ports[1], client_tls(certificate))):
            install.wait_listening(port)
            page = pages.open(port, tls=tls, origin=f"http://{PAGE_HOST}:{port}")
            page.send("0hello")
            assert page.result()["Ver"] == install.version
    finally:
        install.end_all()
