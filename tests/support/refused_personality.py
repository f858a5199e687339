"""Runs a command where address-space randomization cannot be turned off, as in a container under
Docker's or Podman's default seccomp profile: personality() is answered with EPERM unless its
argument is one of the values those profiles allow. The filter holds for the command and every
process it starts.
usage: /usr/bin/python3 refused_personality.py COMMAND [ARGUMENTS...]"""
import ctypes
import errno
import os
import struct
import sys

ALLOWED_PERSONALITIES = (0x0, 0x8, 0x20000, 0x20008, 0xffffffff)
PR_SET_NO_NEW_PRIVS = 38
PR_SET_SECCOMP = 22
SECCOMP_MODE_FILTER = 2
SECCOMP_RET_ALLOW = 0x7fff0000
SECCOMP_RET_ERRNO = 0x00050000
AUDIT_ARCH_X86_64 = 0xc000003e
NR_PERSONALITY = 135
# struct seccomp_data: nr, arch, instruction pointer, then the arguments (64 bits each).
NR, ARCH, ARG0_LOW, ARG0_HIGH = 0, 4, 16, 20
LOAD_WORD = 0x20    # BPF_LD | BPF_W | BPF_ABS
JUMP_IF_EQUAL = 0x15  # BPF_JMP | BPF_JEQ | BPF_K
RETURN = 0x06       # BPF_RET | BPF_K


def instruction(code, k, true=0, false=0):
    return struct.pack("HBBI", code, true, false, k)


def program():
    allowed = len(ALLOWED_PERSONALITIES)
    # Jumps count the instructions they pass over; the last two answer "refused" and "allowed".
    body = [instruction(LOAD_WORD, ARCH),
            instruction(JUMP_IF_EQUAL, AUDIT_ARCH_X86_64, false=allowed + 6),
            instruction(LOAD_WORD, NR),
            instruction(JUMP_IF_EQUAL, NR_PERSONALITY, false=allowed + 4),
            instruction(LOAD_WORD, ARG0_HIGH),
            instruction(JUMP_IF_EQUAL, 0, false=allowed + 1),
            instruction(LOAD_WORD, ARG0_LOW)]
    body += [instruction(JUMP_IF_EQUAL, value, true=allowed - index)
             for index, value in enumerate(ALLOWED_PERSONALITIES)]
    body += [instruction(RETURN, SECCOMP_RET_ERRNO | errno.EPERM),
             instruction(RETURN, SECCOMP_RET_ALLOW)]
    return body


class SockFprog(ctypes.Structure):
    _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_char_p)]


def install_filter():
    libc = ctypes.CDLL(None, use_errno=True)
    code = b"".join(program())
    fprog = SockFprog(len(code) // 8, code)
    for call in [(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0),
                 (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ctypes.addressof(fprog), 0, 0)]:
        if libc.prctl(*[ctypes.c_ulong(value) for value in call]) != 0:
            raise OSError(ctypes.get_errno(), f"prctl({call[0]}) failed")


if __name__ == "__main__":
    install_filter()
    os.execvp(sys.argv[1], sys.argv[1:])
