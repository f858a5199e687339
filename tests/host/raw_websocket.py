"""A WebSocket client on a bare socket, for what a client library hides: the frames exactly as the
host sends them, peers that misbehave, and peers that stop reading."""
import base64
import os
import socket
import struct
import threading
import time

OPCODE_TEXT = 0x1
OPCODE_CLOSE = 0x8
# Client frames must be masked; an all-zero key leaves the payload as it is.
ZERO_MASK = b"\x00\x00\x00\x00"


def raw_upgrade(port, tls=None, receive_buffer=None):
    """A socket past the WebSocket handshake; tls: an ssl context to speak TLS with;
    receive_buffer: the socket's receive buffer in bytes, set before it connects."""
    connection = socket.socket()
    connection.settimeout(10)
    if receive_buffer:
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    try:
        connection.connect(("127.0.0.1", port))
    except OSError:
        connection.close()
        raise
    if tls:
        connection = tls.wrap_socket(connection, server_hostname="127.0.0.1")
    key = base64.b64encode(os.urandom(16)).decode()
    connection.sendall((f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                        f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                        f"Sec-WebSocket-Version: 13\r\n\r\n").encode())
    # Byte by byte, so that the first frame stays unread for read_frame.
    received = b""
    while not received.endswith(b"\r\n\r\n"):
        chunk = connection.recv(1)
        assert chunk, "the host closed during the handshake"
        received += chunk
    assert received.startswith(b"HTTP/1.1 101")
    return connection


def text_frame(payload):
    """One masked client text frame holding the payload (bytes)."""
    length = len(payload)
    if length < 126:
        header = struct.pack(">BB", 0x80 | OPCODE_TEXT, 0x80 | length)
    elif length < 1 << 16:
        header = struct.pack(">BBH", 0x80 | OPCODE_TEXT, 0x80 | 126, length)
    else:
        header = struct.pack(">BBQ", 0x80 | OPCODE_TEXT, 0x80 | 127, length)
    return header + ZERO_MASK + payload


def _read_exactly(connection, count):
    # Into one buffer: a reply can be tens of MiB.
    data = bytearray()
    while len(data) < count:
        chunk = connection.recv(min(count - len(data), 1 << 20))
        assert chunk, "the host closed in the middle of a frame"
        data += chunk
    return bytes(data)


def read_frame(connection):
    """The next frame the host sent, as (final, opcode, payload)."""
    first, second = _read_exactly(connection, 2)
    assert not second & 0x80, "the host masked a frame"
    length = second & 0x7F
    if length == 126:
        (length,) = struct.unpack(">H", _read_exactly(connection, 2))
    elif length == 127:
        (length,) = struct.unpack(">Q", _read_exactly(connection, 8))
    return bool(first & 0x80), first & 0x0F, _read_exactly(connection, length)


def read_until_closed(connection, timeout=10):
    connection.settimeout(timeout)
    received = b""
    try:
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                return received
            received += chunk
    except ConnectionResetError:
        return received


def close_code(received):
    """The code of the close frame the host sent last (unmasked server frames)."""
    marker = received.rfind(b"\x88\x02")
    assert marker >= 0, received
    return struct.unpack(">H", received[marker + 2:marker + 4])[0]


# A receive buffer this small, given to raw_upgrade, keeps what the kernel takes of a trickling
# page's reply near what the page reads.
TRICKLING_RECEIVE_BUFFER = 4096


class TricklingReader:
    """Reads a little of its connection every fraction of a second: a page that never stops
    reading, yet takes about 50 KiB a second, a small part of what a reading page takes."""
    PIECE_BYTES = 1024
    INTERVAL_SECONDS = 0.02

    def __init__(self, connection):
        self.connection = connection
        self.received = bytearray()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._trickle, daemon=True)
        self.thread.start()

    def _trickle(self):
        try:
            while not self.stopping.is_set():
                chunk = self.connection.recv(self.PIECE_BYTES)
                if not chunk:
                    return
                self.received += chunk
                self.stopping.wait(self.INTERVAL_SECONDS)
        except OSError:
            pass

    def stop(self):
        """Once its current read has returned (it waits at most for the socket's time-out)."""
        self.stopping.set()
        self.thread.join()

    def whole_frame_arrives(self):
        """Stops trickling and reads on at once: whether the frame the connection's data began
        with arrives whole, rather than the host closing the connection first."""
        self.stop()
        try:
            while not _holds_whole_frame(self.received):
                chunk = self.connection.recv(1 << 20)
                if not chunk:
                    return False
                self.received += chunk
        except ConnectionResetError:
            return False
        return True


class SteadyReader(TricklingReader):
    """Reads its connection steadily at about BYTES_PER_SECOND, as its own loop measures it: a
    page that reads all along, yet at less than the host counts as taking its output lately
    (1 MiB in 2 s) once it holds more than the system's socket buffers."""
    BYTES_PER_SECOND = 300 << 10
    PIECE_BYTES = 16 << 10

    def __init__(self, connection):
        self.started = time.monotonic()
        self.ended = None
        # Set when the host closed the connection while it was reading.
        self.closed = threading.Event()
        super().__init__(connection)

    def _trickle(self):
        due = self.started
        try:
            while not self.stopping.is_set():
                chunk = self.connection.recv(self.PIECE_BYTES)
                if not chunk:
                    self._closed_by_host()
                    return
                self.received += chunk
                # Each piece waits its time at the rate; a loop that fell behind reads on at the
                # rate rather than making up for it at once.
                due = max(due, time.monotonic()) + len(chunk) / self.BYTES_PER_SECOND
                self.stopping.wait(max(0.0, due - time.monotonic()))
        except OSError:
            self._closed_by_host()

    def _closed_by_host(self):
        self.ended = time.monotonic()
        self.closed.set()

    def bytes_per_second(self):
        """What it read so far over the time it has been reading (until the host closed it)."""
        return len(self.received) / ((self.ended or time.monotonic()) - self.started)


def frame_payload(data):
    """The payload of the whole unmasked frame data begins with."""
    length = data[1] & 0x7F
    header = {126: 4, 127: 10}.get(length, 2)
    if length == 126:
        (length,) = struct.unpack(">H", data[2:4])
    elif length == 127:
        (length,) = struct.unpack(">Q", data[2:10])
    return bytes(data[header:header + length])


def _holds_whole_frame(data):
    """Whether data holds the whole unmasked frame it begins with."""
    if len(data) < 2:
        return False
    length = data[1] & 0x7F
    header = {126: 4, 127: 10}.get(length, 2)
    if len(data) < header:
        return False
    if length == 126:
        (length,) = struct.unpack(">H", data[2:4])
    elif length == 127:
        (length,) = struct.unpack(">Q", data[2:10])
    return len(data) >= header + length
