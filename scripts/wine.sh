#!/usr/bin/env bash
# Runs a program under Wine (wine64) the way every Wine start of the project does: with the
# process's address-space randomization off and its environment padded, so that Wine's preloader
# cannot wipe the initial stack under itself.
# usage: scripts/wine.sh PROGRAM [ARGUMENTS...]     (as /usr/lib/wine/wine64; the process id stays)
#
# Debian's wine64-preloader (Wine 8.0) reserves 0x7ffffe000000-0x7fffffff0000 with MAP_FIXED and
# leaves the range alone only when the block from argc to the auxiliary vector overlaps it: a stack
# lying across an edge of the range loses the part inside, and the start dies (SIGSEGV) before the
# program runs. With randomization off the stack's top is always 0x7ffffffff000, 60 KiB above the
# range's end, and the environment strings lie between that top and the argc block: 64 KiB of them
# put the block inside the range whatever the caller's environment and the arguments add, so the
# range is left alone. Wine starts its own processes (services, the desktop, CreateProcess) with
# its Linux environment and the personality is inherited, so both hold for them too. The padding
# reaches the Windows environment too: each variable stays under its limit of 32767 characters.
#
# Where the system refuses to turn randomization off (scripts/wine-randomization.sh), the stack's
# top lies anywhere in the 16 GiB below 0x7ffffffff000 and a start dies only when the few KiB of
# the stack in use lie across an edge of the range: Wine runs with randomization on and without
# the padding, which would only widen the stack.
. "$(dirname "${BASH_SOURCE[0]}")/wine-randomization.sh"
if [ "$CAPTURE_BRIDGE_RANDOMIZATION" = stays-on ]; then
  exec /usr/lib/wine/wine64 "$@"
fi
fill=.
for _ in {1..14}; do fill=$fill$fill; done
for part in 1 2 3 4; do
  export "CAPTURE_BRIDGE_STACK_FILL$part=$fill"
done
exec setarch -R /usr/lib/wine/wine64 "$@"
