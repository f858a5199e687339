"""A Wine prefix of a test's own, made as the scripts make theirs (scripts/wine-prefix.sh)."""
from pathlib import Path

from whole_run import run_whole

WINE_PREFIX_SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "wine-prefix.sh"


def run_with_prefix_script(commands, path, env=None, timeout=60):
    """Runs shell commands after sourcing the scripts' prefix functions; "$1" is the path."""
    return run_whole(["bash", "-c", f'. "$0" && {commands}', str(WINE_PREFIX_SCRIPT), str(path)],
                     env=env, capture_output=True, text=True, timeout=timeout)


def create_prefix(path, env=None, timeout=60):
    return run_with_prefix_script('wine_prefix_use "$1" && wine_prefix_create', path, env, timeout)
