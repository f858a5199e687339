"""Ports for the hosts the tests start, which no other test can be given meanwhile.

A host binds the ports of its settings only once Wine has started it, seconds after the test
chose them. A port the kernel handed out as free (a bind to port 0) can be handed to another
test's probe, or to a client's connection, in those seconds; the other test's host then listens
there, and this test talks to it. So the ports come from outside the kernel's ephemeral range,
which neither a bind to port 0 nor a connection is given, and each is claimed for the life of the
test process that chose it: a socket bound to the port's name in Linux's abstract socket
namespace, which, like the ports, every process of the machine shares (every run's, of every
clone and every user), and which no file backs that another user could own, make first or lock.
A name is bound by one process at a time, and goes with the process, whatever ends it."""
import random
import socket
from pathlib import Path

# Below these the ports of well-known services.
LOWEST_PORT = 10000
HIGHEST_PORT = 65535

# The claims this process holds, open for good.
_claims = []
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


def claim(port):
    """Whether this process now holds the port's name: not when another process holds it."""
    holder = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        holder.bind(f"\0lensbridge-test-port-{port}".encode())
    except OSError:
        holder.close()
        return False
    _claims.append(holder)
    return True


def reserve_port():
    """A port outside the ephemeral range, free, that no other test process holds; this process
    keeps it to the end, so it is never chosen twice either."""
    global _next_candidate
    ports = candidates()
    if _next_candidate is None:
        # Processes that start together begin their searches apart.
        _next_candidate = random.randrange(len(ports))
    for step in range(len(ports)):
        index = (_next_candidate + step) % len(ports)
        port = ports[index]
        if not claim(port):
            continue
        if is_bindable(port):
            _next_candidate = index + 1
            return port
        # Another program of the machine holds it: left claimed, so it is not tried again.
    raise RuntimeError(f"no free port between {LOWEST_PORT} and {HIGHEST_PORT} outside the"
                       f" ephemeral range {ephemeral_range()}")
