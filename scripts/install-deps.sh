#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Veltrix need.
# Quick when everything is present: apt is only touched for packages that are missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev
    qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
    libqt6svg6 qt6-qpa-plugins libgl-dev
    zlib1g-dev
    libcpp-httplib-dev libssl-dev libsodium-dev openssl
    libqt6sql6-sqlite libqt6sql6-psql postgresql
    socat python3 chromium nodejs
    clang libfuzzer-14-dev
    dpkg-dev file desktop-file-utils appstream groff-base util-linux
    xvfb xauth x11-apps
    fonts-dejavu-core fonts-droid-fallback
)
# The browser tests install playwright-core with npm. NodeSource's nodejs brings its own npm;
# Debian's comes as a package of its own.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo="sudo"
    else
        echo "Missing packages and no root rights: ${missing[*]}" >&2
        exit 1
    fi
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
