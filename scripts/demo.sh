#!/usr/bin/env bash
# The system end to end on a fresh machine: sets up and builds, gives Wine a real screen (Xvfb)
# with a Wine window on it, starts dist/x64/Lensbridge.exe with the stand-in engine, and lets a
# page in headless Chromium ask it for a screenshot over WebSocket and show the picture.
# Prints the paths of the picture the page received and of a screenshot of the page (under out/).
# Stops everything it started. Wine runs in the demo's own prefix (build/demo/wineprefix), whatever
# WINEPREFIX the caller's shell holds.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
. scripts/wine-prefix.sh
PYTHON=/usr/bin/python3

log() { printf 'demo: %s\n' "$*"; }

if [ "$(id -u)" = 0 ]; then
  scripts/setup.sh
else
  sudo scripts/setup.sh
fi
scripts/build.sh

WORK=$ROOT/build/demo
OUT=$ROOT/out
mkdir -p "$WORK" "$OUT"
rm -rf "$WORK/host"
cp -r dist/x64 "$WORK/host"

free_port() { "$PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
PLAIN_PORT=$(free_port)
TLS_PORT=$(free_port)
cat >"$WORK/host/serverset.ini" <<EOF
[set]
version=1.0.0.0
servermutex=LensbridgeDemo
serverport=$PLAIN_PORT,$TLS_PORT
alloweddomains=127.0.0.1
EOF
# The TLS listener needs a certificate beside the program: a throw-away one for this run.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
  -keyout "$WORK/host/server.key" -out "$WORK/host/server.pem" >/dev/null 2>&1

XVFB_PID=
HOST_PID=
WINDOW_PID=
cleanup() {
  [ -n "$HOST_PID" ] && kill "$HOST_PID" 2>/dev/null || true
  [ -n "$WINDOW_PID" ] && kill "$WINDOW_PID" 2>/dev/null || true
  # Ends only the demo prefix's own server and programs.
  wine_server_stop
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

# A screen of its own; Xvfb picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { log "Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$WORK/display")
log "screen $DISPLAY"

# A prefix of the demo's own: its server starts under this DISPLAY, so Wine draws with X11
# (a server already running for another prefix keeps its own driver and is left alone).
wine_prefix_use "$WORK/wineprefix"
wine_server_stop
wine_prefix_create
wine_server_start

# Something to see on the screen.
"$WINE" notepad >/dev/null 2>&1 </dev/null &
WINDOW_PID=$!
sleep 3

COMMAND='{"CmdType":-1,"AuthKey":"demo"}'
ENCODED=$("$PYTHON" -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$COMMAND")
"$WINE" "$WORK/host/Lensbridge.exe" "lensbridge://$ENCODED" >"$WORK/host.out" 2>&1 </dev/null &
HOST_PID=$!
for _ in $(seq 300); do
  "$PYTHON" -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 0.2)' \
    "$PLAIN_PORT" 2>/dev/null && break
  sleep 0.1
done
log "Lensbridge.exe listens on ws port $PLAIN_PORT and TLS port $TLS_PORT"

PICTURE=$OUT/demo-capture.jpg
SCREENSHOT=$OUT/demo-page.png
rm -f "$PICTURE" "$SCREENSHOT"
# The driver serves the page over HTTP from 127.0.0.1, the domain the demo's settings allow.
PAGE="capture.html?port=$PLAIN_PORT&name=demo.jpg&width=0&height=0"
"$PYTHON" scripts/demo/page_driver.py "$PAGE" --screenshot "$SCREENSHOT" --picture "$PICTURE" \
  --timeout 90

log "picture the page received: $PICTURE"
log "screenshot of the page:    $SCREENSHOT"
