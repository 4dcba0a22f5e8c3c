#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
#   ./run.sh [options]   the game in a window; on a machine without a display
#                        (a server, CI, a container) the demo under Xvfb
#   ./run.sh --demo      the demo in a visible window
# The demo plays a short game from the main menu by itself, then says where
# its screenshots are and prints the run's digest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh normal duskmarch_installation
program=build/normal/app/duskmarch

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program" "$@"
fi

echo "No display here: playing the demo under Xvfb (a virtual display)."
display=""
for n in $(seq 90 199); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        display=":$n"
        break
    fi
done
if [ -z "$display" ]; then
    echo "run.sh: no free X display number for Xvfb" >&2
    exit 1
fi
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
# No window manager hands out the focus, no message box can be answered and
# there may be no sound card.
status=0
DISPLAY="$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" DUSKMARCH_HEADLESS=1 \
    DUSKMARCH_FORCE_ACTIVE=1 "$program" --demo "$@" || status=$?
if [ "$status" -ne 0 ]; then
    echo "run.sh: the demo ended with exit code $status" >&2
fi
exit "$status"
