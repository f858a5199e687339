# Sourced by the scripts: the project's own Wine prefixes and their persistent servers.
# A WINEPREFIX in the caller's environment names the user's own prefix, which these scripts never
# use: it is dropped here, and each script names its prefix with wine_prefix_use. A prefix is only
# deleted or changed when these scripts made it.
unset WINEPREFIX
export WINEDEBUG=-all
# Every Wine start goes through scripts/wine.sh, which keeps Wine's preloader from faulting.
WINE_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WINE=$WINE_SCRIPTS/wine.sh
. "$WINE_SCRIPTS/wine-randomization.sh"
# Written first into a prefix these scripts make; ".ready" (which the build's Wine wrapper checks
# too) when it is complete.
WINE_PREFIX_MARKER=.capture-bridge-prefix

# Chooses the prefix of every later call.
wine_prefix_use() {
  [ -n "$1" ] || { echo "wine-prefix.sh: no prefix named" >&2; return 1; }
  export WINEPREFIX=$1
  if [ "$CAPTURE_BRIDGE_RANDOMIZATION" = stays-on ]; then
    echo "wine: this system refuses to turn address-space randomization off, as containers' default" \
      "seccomp profiles do: Wine runs with it on, and a start of the build's wrapper that Wine's" \
      "preloader kills is started again; a seccomp profile that permits personality(ADDR_NO_RANDOMIZE)" \
      "lets every start run with it off" >&2
  fi
}

# Prints the prefix an x64 build's tests run in (WINE_PREFIX in its CMakeCache.txt).
wine_prefix_of_build() {
  local prefix
  prefix=$(sed -n 's/^WINE_PREFIX:[A-Z]*=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
  if [ -z "$prefix" ]; then
    echo "wine-prefix.sh: $1 is not an x64 build with testing on (no WINE_PREFIX in its CMakeCache.txt)" >&2
    return 1
  fi
  echo "$prefix"
}

wine_prefix_chosen() {
  [ -n "${WINEPREFIX:-}" ] || { echo "wine-prefix.sh: no prefix chosen (wine_prefix_use)" >&2; return 1; }
}

# Made by these scripts: a folder, not a link (they make none), that holds their mark.
wine_prefix_is_ours() {
  [ ! -L "$WINEPREFIX" ] && [ -d "$WINEPREFIX" ] && [ -f "$WINEPREFIX/$WINE_PREFIX_MARKER" ]
}

# A Wine start of the scripts' own, its output, Wine's error lines included, shown only when it
# fails. A file holds it: Wine's background processes that the start brings up inherit it.
wine_quiet() {
  local output status=0
  output=$(mktemp "${TMPDIR:-/tmp}/capture-bridge-wine-output.XXXXXX")
  WINEDEBUG=-all,err+all "$WINE" "$@" </dev/null >"$output" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$output" >&2
    echo "wine-prefix.sh: wine $1 failed in $WINEPREFIX (exit status $status)" >&2
  fi
  rm -f "$output"
  return "$status"
}

# Creates the prefix once. Wine's installers of Mono and Gecko are not wanted; the null graphics
# driver lets programs create windows when no X display is set. Anything at the prefix's path
# that these scripts did not make (a dangling link included) is left as it is and the script
# stops.
wine_prefix_create() {
  wine_prefix_chosen || return 1
  if [ -e "$WINEPREFIX" ] || [ -L "$WINEPREFIX" ]; then
    if ! wine_prefix_is_ours; then
      echo "wine-prefix.sh: $WINEPREFIX exists but was not made by these scripts; it is left as it is" \
        "(remove it to have it made afresh)" >&2
      return 1
    fi
    [ -f "$WINEPREFIX/.ready" ] && return
  fi
  # What is there, if anything, is a prefix of ours that an earlier run left half made. Each step
  # returns on failure itself: callers run this inside && lists, where set -e does not apply, and
  # a prefix marked ready is never made again.
  rm -rf "$WINEPREFIX" &&
    mkdir -p "$WINEPREFIX" &&
    touch "$WINEPREFIX/$WINE_PREFIX_MARKER" &&
    WINEDLLOVERRIDES="mscoree=;mshtml=" wine_quiet wineboot -i &&
    wine_quiet reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f &&
    # A crashing program ends at once instead of waiting in Wine's debugger.
    wine_quiet reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /d "" /f &&
    wineserver -w &&
    touch "$WINEPREFIX/.ready"
}

# A persistent server makes each program start in a fraction of a second. Wine's background
# processes inherit the stdout of the first program of a server: warm it with output redirected.
wine_server_start() {
  wine_prefix_chosen || return 1
  wineserver -p >/dev/null 2>&1 </dev/null || true  # already running
  wine_quiet wineboot
}

# Ends the chosen prefix's server and programs; nothing when no prefix was chosen yet or when the
# prefix is not one these scripts made: a user's own prefix keeps its programs.
wine_server_stop() {
  [ -n "${WINEPREFIX:-}" ] && wine_prefix_is_ours || return 0
  wineserver -k >/dev/null 2>&1 || true
}

# Starts the desktop holder that a test build makes (tests/support/desktop_holder.exe) and waits
# until the prefix's desktop is up: the desktop process then inherits no test's output, which a
# test runner would wait on until the desktop ends. The holder runs until wine_server_stop; its
# output, Wine's error lines included, goes to a file (which holds no pipe open) and is shown when
# it fails or is not up within a minute.
wine_desktop_hold() {
  wine_prefix_chosen || return 1
  local holder=$1 ready output pid deadline=$((SECONDS + 60))
  ready=$(mktemp -u "${TMPDIR:-/tmp}/capture-bridge-desktop.XXXXXX")
  output=$(mktemp "${TMPDIR:-/tmp}/capture-bridge-desktop-output.XXXXXX")
  WINEDEBUG=-all,err+all "$WINE" "$holder" "Z:${ready//\//\\}" </dev/null >"$output" 2>&1 &
  pid=$!
  # Up when the holder wrote its file; a holder that ends at once found another one keeping it.
  while [ ! -e "$ready" ] && kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
  done
  local failure='' status=0
  if [ ! -e "$ready" ]; then
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid"
      wait "$pid" 2>/dev/null || true
      failure="did not bring the desktop up within a minute"
    else
      wait "$pid" || status=$?
      [ "$status" -eq 0 ] || failure="could not keep the desktop up (exit status $status)"
    fi
  fi
  if [ -n "$failure" ]; then
    cat "$output" >&2
    [ "$status" -ne 139 ] || "$WINE_SCRIPTS/wine-segfault.sh" "$holder" "$pid" >&2
    echo "wine-prefix.sh: $holder $failure" >&2
  fi
  rm -f "$ready" "$output"
  [ -z "$failure" ]
}
