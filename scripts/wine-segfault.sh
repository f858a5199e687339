#!/usr/bin/env bash
# Names the cause of a Wine start killed by SIGSEGV. Once Wine runs, it turns a program's faults
# into exceptions, so such a death comes before: in Wine's preloader or loader, which is how a
# start dies when the preloader's reservation wipes the initial stack (see scripts/wine.sh). Adds
# the kernel's line for the process when the kernel's log can be read (the kernel leaves some out
# when many come at once).
# usage: scripts/wine-segfault.sh PROGRAM PID
program=$1 pid=$2
echo "wine: $program (process $pid) was killed by SIGSEGV before Wine ran it: a start that died" \
  "in Wine's preloader or loader; the kernel's log (dmesg) names wine64-preloader.static or" \
  "ld-linux-x86-64.so.2 for it"
line=$(dmesg 2>/dev/null | grep -F "[$pid]: segfault at" | tail -n 1)
if [ -n "$line" ]; then
  echo "wine: the kernel logged: $line"
fi
