# Sourced by the test and demo scripts: the project's own Wine prefix and its persistent server.
# Needs ROOT (the clone's top folder); WINEPREFIX, when set, names another prefix.
export WINEPREFIX="${WINEPREFIX:-$ROOT/build/wineprefix}"
export WINEDEBUG=-all
WINE=/usr/lib/wine/wine64

# Creates the prefix once. Wine's installers of Mono and Gecko are not wanted; the null graphics
# driver lets programs create windows when no X display is set.
wine_prefix_create() {
  [ -f "$WINEPREFIX/.ready" ] && return
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  WINEDLLOVERRIDES="mscoree=;mshtml=" "$WINE" wineboot -i >/dev/null 2>&1 </dev/null
  "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f >/dev/null 2>&1 </dev/null
  # A crashing program ends at once instead of waiting in Wine's debugger.
  "$WINE" reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /d "" /f >/dev/null 2>&1 </dev/null
  wineserver -w
  touch "$WINEPREFIX/.ready"
}

# A persistent server makes each program start in a fraction of a second. Wine's background
# processes inherit the stdout of the first program of a server: warm it with output redirected.
wine_server_start() {
  wineserver -p >/dev/null 2>&1 </dev/null || true  # already running
  "$WINE" wineboot >/dev/null 2>&1 </dev/null
}

wine_server_stop() {
  wineserver -k >/dev/null 2>&1 || true
}
