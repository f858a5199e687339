"""Ports for the hosts the tests start, which no other test can be given meanwhile.

A host binds the ports of its settings only once Wine has started it, seconds after the test
chose them. A port the kernel handed out as free (a bind to port 0) can be handed to another
test's probe, or to a client's connection, in those seconds; the other test's host then listens
there, and this test talks to it. So the ports come from outside the kernel's ephemeral range,
which neither a bind to port 0 nor a connection is given, and each is locked for the life of the
test process that chose it: one byte of a lock file the test processes of the machine share (every
run's, of every clone), at the port's offset. The lock goes with the process, whatever ends it."""
import fcntl
import random
import socket
import tempfile
from pathlib import Path

LOCK_FILE = Path(tempfile.gettempdir()) / "lensbridge-test-ports.lock"
# Below these the ports of well-known services.
LOWEST_PORT = 10000
HIGHEST_PORT = 65535

# Record locks go when the process closes any descriptor of their file: one, open for good.
_lock_file = None
_next_candidate = None


def ephemeral_range():
    low, high = Path("/proc/sys/net/ipv4/ip_local_port_range").read_text().split()
    return int(low), int(high)


def candidates():
    low, high = ephemeral_range()
    return [port for port in range(LOWEST_PORT, HIGHEST_PORT + 1) if not low <= port <= high]


def is_bindable(port):
    """Free now: no listener, and no connection or closing one that would fail the host's bind."""
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def reserve_port():
    """A port outside the ephemeral range, free, that no other test process holds; this process
    keeps it to the end, so it is never chosen twice either."""
    global _lock_file, _next_candidate
    if _lock_file is None:
        _lock_file = open(LOCK_FILE, "a+b")
    ports = candidates()
    if _next_candidate is None:
        # Processes that start together begin their searches apart.
        _next_candidate = random.randrange(len(ports))
    for step in range(len(ports)):
        index = (_next_candidate + step) % len(ports)
        port = ports[index]
        try:
            fcntl.lockf(_lock_file, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, port)
        except OSError:
            continue
        if is_bindable(port):
            _next_candidate = index + 1
            return port
        # Another program of the machine holds it: left locked, so it is not tried again.
    raise RuntimeError(f"no free port between {LOWEST_PORT} and {HIGHEST_PORT} outside the"
                       f" ephemeral range {ephemeral_range()}")
