"""Commands that start others, such as the build's Wine wrapper, which starts its Wine program and
the relays of its output: each runs in a session of its own, so that a command a test gives up on
ends whole, not only its first process."""
import contextlib
import os
import signal
import subprocess


def start_whole(args, **kwargs):
    """Popen, in a session of its own."""
    return subprocess.Popen(args, start_new_session=True, **kwargs)


def end_whole(process):
    """Ends a command of start_whole and every process it started that is still in its process group."""
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()


def run_whole(args, timeout, capture_output=False, **kwargs):
    """subprocess.run for a command that starts others: given up at its timeout, it ends whole."""
    if capture_output:
        kwargs.update(stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    with start_whole(args, **kwargs) as process:
        try:
            output, errors = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            end_whole(process)
            raise
    return subprocess.CompletedProcess(process.args, process.returncode, output, errors)
