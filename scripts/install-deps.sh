#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the game need.
# Safe to run again: it only installs what is missing.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    clang libclang-rt-14-dev lld
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libbz2-dev bzip2 zlib1g-dev
    libvorbis-dev libogg-dev
    libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0
    libfreetype-dev fonts-dejavu-core
    xvfb xauth xdotool openbox x11-utils
    libssl-dev openssl python3 libunwind-dev
    libx11-dev libxfixes-dev
    binutils llvm
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    SUDO=(sudo)
fi
# One line per step here; apt's own progress goes to a log file, which is
# named when a step fails and removed when all went well.
log="$(mktemp "${TMPDIR:-/tmp}/duskmarch-install-deps.XXXXXX.log")"
step() {
    local what="$1"
    shift
    echo "  $what"
    if ! "$@" >>"$log" 2>&1 </dev/null; then
        echo "install-deps.sh: $what failed; apt's output is in $log" >&2
        exit 1
    fi
}
echo "Installing ${#missing[@]} missing package(s): ${missing[*]}"
step "updating the package lists" "${SUDO[@]}" apt-get update
step "downloading and installing the packages" "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
rm -f "$log"
echo "  done"
