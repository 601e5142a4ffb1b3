#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# fuzzers need. Quick when they are all present already.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev libplist-dev libplist-utils libxml2-dev libssl-dev uuid-dev libicu-dev
    libsoxr-dev libspeexdsp-dev liblzma-dev libboost-dev
    libcairo2-dev libpango1.0-dev libxcb1-dev libpcre2-dev xvfb xauth fonts-inter
    libxcb-randr0-dev libxcb-shm0-dev libxcb-xkb-dev libxcb-xinput-dev libxcb-cursor-dev libxkbcommon-x11-dev libxcb-xtest0-dev xdg-utils
    duktape-dev libcmark-dev
    procps findutils openssl
    tmux
    liblilv-dev lv2-dev swh-lv2 mda-lv2
    pipewire pipewire-bin wireplumber dbus dbus-daemon libpipewire-0.3-dev libspa-0.2-dev
    libdbus-1-dev
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "Installing: ${missing[*]}"
    # apt's and debconf's progress lines go to a log, shown only when a step fails: a first run of run.sh
    # otherwise fills standard error with them.
    log="$(mktemp "${TMPDIR:-/tmp}/tonara-setup.XXXXXX")"
    trap 'rm -f "$log"' EXIT
    if ! $sudo apt-get update -qq >"$log" 2>&1 \
        || ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >>"$log" 2>&1; then
        cat "$log" >&2
        echo "setup.sh: installing the packages failed (apt's output is above)" >&2
        exit 1
    fi
    echo "Installed: ${missing[*]}"
fi
