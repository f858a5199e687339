"""A Wine prefix of a test's own, made as the scripts make theirs (scripts/wine-prefix.sh)."""
import subprocess
from pathlib import Path

WINE_PREFIX_SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "wine-prefix.sh"


def create_prefix(path, timeout=60):
    return subprocess.run(["bash", "-c", '. "$0" && wine_prefix_use "$1" && wine_prefix_create',
                           str(WINE_PREFIX_SCRIPT), str(path)],
                          capture_output=True, text=True, timeout=timeout)
