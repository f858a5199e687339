#!/usr/bin/env bash
# Names the cause of a Wine start killed by SIGSEGV. Once Wine runs, it turns a program's faults
# into exceptions, so such a death is either Wine's preloader wiping the initial stack under
# itself before the program ran (scripts/wine.sh), which only a start with randomization on can
# meet, or a crash of Wine's own. Adds the kernel's line for the process when the kernel's log can
# be read (the kernel leaves some out when many come at once).
# usage: scripts/wine-segfault.sh PROGRAM PID
. "$(dirname "${BASH_SOURCE[0]}")/wine-randomization.sh"
program=$1 pid=$2
if [ "$CAPTURE_BRIDGE_RANDOMIZATION" = stays-on ]; then
  echo "wine: $program (process $pid) was killed by SIGSEGV: with randomization on, a start that" \
    "died in Wine's preloader before Wine ran it, for which the kernel's log (dmesg) names" \
    "wine64-preloader.static, or a crash of Wine's own"
else
  echo "wine: $program (process $pid) was killed by SIGSEGV: a crash of Wine's own, since with" \
    "randomization off and the environment padded Wine's preloader cannot fault"
fi
line=$(dmesg 2>/dev/null | grep -F "[$pid]: segfault at" | tail -n 1)
if [ -n "$line" ]; then
  echo "wine: the kernel logged: $line"
fi
