"""Lensbridge.exe serves only the pages of the sites its serverset.ini lists: a WebSocket
handshake that carries an Origin header is accepted only from a listed site, on both listeners;
any other origin is answered 403, and the listener goes on. The log keeps the first refusal of
each origin and a few lines a minute in all, and counts the refusals it left out in the next line
it writes. A request without an Origin header comes from a program on this machine and is
accepted."""
import base64
import os
import socket
import ssl

import pytest

from lensbridge_host import HostInstall
from websocket_page import WELCOME, add_certificate, client_tls, make_certificate

LISTED = "127.0.0.1, *.pages.example"


@pytest.fixture(scope="module")
def certificate(tmp_path_factory):
    return make_certificate(tmp_path_factory.mktemp("tls"))


def start(install, certificate):
    add_certificate(install, certificate)
    install.command_line = install.command("origin", CmdType=-1)
    install.start(install.command_line)
    install.wait_listening()
    return install


@pytest.fixture(scope="module")
def host(tmp_path_factory, certificate):
    install = start(HostInstall(tmp_path_factory.mktemp("origin"), allowed_domains=LISTED),
                    certificate)
    yield install
    install.end_all()


@pytest.fixture(params=["plain", "tls"])
def listener(request, certificate):
    """(port index, client TLS context or None) of one of the two listeners."""
    return (1, client_tls(certificate)) if request.param == "tls" else (0, None)


def handshake(port, origin, tls=None):
    """Everything the host sends for an upgrade request that carries the Origin header, until
    it closes the connection."""
    raw = socket.create_connection(("127.0.0.1", port), timeout=10)
    connection = tls.wrap_socket(raw, server_hostname="127.0.0.1") if tls else raw
    key = base64.b64encode(os.urandom(16)).decode()
    with connection:
        connection.sendall((f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                            f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                            f"Sec-WebSocket-Version: 13\r\nOrigin: {origin}\r\n\r\n").encode())
        received = b""
        try:
            while chunk := connection.recv(65536):
                received += chunk
        except (ConnectionResetError, ssl.SSLEOFError):
            pass
        return received


REFUSED = "refused origin: "
# The host's budget of refusal lines in one window of a minute (kRefusedOriginLinesPerWindow).
REFUSAL_LINES_PER_WINDOW = 10


def refusal_lines(install):
    return [message for message in install.messages(install.pid_of(install.command_line))
            if message.startswith(REFUSED)]


def refusals(install, origin):
    """The lines of this origin's refusals, a count of refusals left out after it or not."""
    line = REFUSED + origin
    return sum(1 for message in refusal_lines(install)
               if message == line or message.startswith(line + " ("))


@pytest.mark.parametrize("origin", [
    "http://127.0.0.1:8000",
    "http://127.0.0.1",
    "https://www.pages.example",
    "http://PAGES.example:81",
])
def test_a_page_of_a_listed_site_is_greeted_and_served(host, pages, listener, origin):
    index, tls = listener
    page = pages.open(host.ports[index], tls=tls, greeted=False, origin=origin)
    assert page.recv() == WELCOME
    page.send("xlisted")
    assert page.result()["Content"] == "listed"
    assert refusals(host, origin) == 0


@pytest.mark.parametrize("origin", [
    "http://evil.example",
    "https://127.0.0.2:8000",
    "http://pages.example.evil",
    "null",
    "chrome-extension://127.0.0.1",
])
def test_a_page_of_an_unlisted_site_is_refused_with_403_and_logged_the_first_time(
        host, pages, listener, origin):
    index, tls = listener
    bystander = pages.open(host.ports[index], tls=tls)

    answer = handshake(host.ports[index], origin, tls)

    assert answer.startswith(b"HTTP/1.1 403 "), answer
    assert b"\r\n\r\n" in answer and b"HTTP/1.1 101" not in answer
    # Whichever listener refused it first: the log holds the line once, before the answer.
    assert refusals(host, origin) == 1
    # The listener goes on: the open page and a new one are served as before.
    bystander.send("xstill served")
    assert bystander.result()["Content"] == "still served"
    pages.open(host.ports[index], tls=tls, origin="http://127.0.0.1:8000")


def test_a_request_without_origin_is_accepted(host, pages, listener):
    index, tls = listener
    page = pages.open(host.ports[index], tls=tls, greeted=False)
    assert page.recv() == WELCOME


@pytest.mark.parametrize("allowed_domains", [None, ""], ids=["no key", "empty list"])
def test_with_no_site_listed_every_page_is_refused_and_programs_are_served(
        tmp_path, certificate, pages, allowed_domains):
    install = start(HostInstall(tmp_path, allowed_domains=allowed_domains), certificate)
    try:
        for index, tls in ((0, None), (1, client_tls(certificate))):
            origin = f"http://127.0.0.1:{install.ports[index]}"
            assert handshake(install.ports[index], origin, tls).startswith(b"HTTP/1.1 403 ")
            assert refusals(install, origin) == 1
            page = pages.open(install.ports[index], tls=tls, greeted=False)
            assert page.recv() == WELCOME
    finally:
        install.end_all()


def test_the_log_keeps_each_origins_first_refusal_within_a_budget_and_counts_the_rest(
        tmp_path, certificate):
    """A fresh host: its first refusal opens the window, and the handshakes below take seconds,
    far less than the minute it lasts."""
    install = start(HostInstall(tmp_path), certificate)
    secure = client_tls(certificate)
    new_origins = [f"http://site{number}.example" for number in range(REFUSAL_LINES_PER_WINDOW)]
    try:
        for _ in range(4):
            handshake(install.ports[0], "http://looping.example")
        handshake(install.ports[1], "http://looping.example", secure)
        for origin in new_origins:
            assert handshake(install.ports[0], origin).startswith(b"HTTP/1.1 403 ")

        assert refusal_lines(install) == (
            [REFUSED + "http://looping.example",
             REFUSED + new_origins[0] + " (4 refusals not logged)"]
            + [REFUSED + origin for origin in new_origins[1:REFUSAL_LINES_PER_WINDOW - 1]])
    finally:
        install.end_all()
