# Sourced by scripts/wine.sh and scripts/wine-prefix.sh: whether this system lets a process turn its
# address-space randomization off. The default seccomp profiles of Docker and Podman refuse
# personality() with ADDR_NO_RANDOMIZE, so setarch -R fails there. The answer is exported, so that
# the scripts ask once per run and the starts they make do not ask again.
if [ -z "${CAPTURE_BRIDGE_RANDOMIZATION:-}" ]; then
  if setarch -R true 2>/dev/null; then
    CAPTURE_BRIDGE_RANDOMIZATION=can-be-off
  else
    CAPTURE_BRIDGE_RANDOMIZATION=stays-on
  fi
  export CAPTURE_BRIDGE_RANDOMIZATION
fi
