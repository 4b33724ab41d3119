#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, skipping what is already there.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  # libraries of the back end and the desktop window
  nlohmann-json3-dev unicode-data libcurl4-openssl-dev libsecret-1-dev libbrotli-dev
  libwebkit2gtk-4.1-dev libgtest-dev libgmock-dev libbenchmark-dev
  # the sanitizer build and the fuzz targets (Clang with libFuzzer; llvm-symbolizer for reports)
  clang-16 libclang-rt-16-dev llvm-16
  # test services: a private session bus and secret store, a virtual display, the browser
  dbus dbus-x11 gnome-keyring libsecret-tools xvfb xauth webkit2gtk-driver chromium fonts-noto-cjk
  # the Windows build (mingw-w64 cross compiler) and its tests under Wine
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest wine64
  # the Windows app: icon packing and resource reading, the installer, fetching Brotli's source
  icoutils nsis debian-archive-keyring
  # its end-to-end test and scripts/run-windows.sh: Wine's windows driven and photographed on Xvfb
  xdotool x11-apps netpbm
  # the command line's argument parser; its manual page and completions are tested in the shells
  libcli11-dev man-db zsh fish
  # the Debian package: dependencies from the libraries, and the checks of what it installs
  dpkg-dev file lintian desktop-file-utils appstream
  # the tools the scan benchmark is measured against (bench/scan/run.sh)
  fd-find gdu ncdu
)
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  as_root=()
  if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
echo "setup: system packages ready"
