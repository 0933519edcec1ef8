#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, only when one is
# missing (the package lists are refreshed first in that case only).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config         # build
    qt6-base-dev qt6-charts-dev qt6-svg-dev  # windows, charts, icons, printing
    libqt6opengl6-dev                        # Qt Charts' CMake package asks for OpenGL widgets
    libgl-dev                                # needed by Qt's Gui CMake package
    libsqlite3-dev                           # registry store shared by driver and utility
    libgtest-dev libgmock-dev                # tests
    libbenchmark-dev                         # benchmarks
    fonts-dejavu-core                        # Cyrillic glyphs on machines without a desktop
    fonts-dejavu-extra                       # the condensed face the windows ask for
    qt6-translations-l10n                    # Qt's own dialogs in Russian
    xvfb xauth                               # run.sh on a machine without a display
    x11-utils                                # xprop: the window title test under Xvfb
    poppler-utils                            # pdftotext: tests of the printed data table
    clang libclang-rt-dev                    # libFuzzer target of the mission file reader
    libusb-1.0-0-dev                         # the USB 1-Wire adapter (libusb-1.0)
    dpkg-dev file                            # Debian packages: dpkg-shlibdeps, as CPack uses it
    clang-format                             # scripts/format-check.sh
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
