#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, when it is missing.
# Runs as root (CI) or through sudo.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev clang-format
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  # local page compression and the Brotli oracle
  brotli libbrotli-dev
  # Linux window backend
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # end-to-end tests under a virtual display; a window manager for full screen and minimising, and
  # the accessibility bus with Python's bindings to read the program's widgets, a dictionary
  xvfb xauth x11-xkb-utils dbus dbus-x11 xdotool x11-utils imagemagick openssl ca-certificates openbox
  at-spi2-core python3-gi gir1.2-atspi-2.0 hunspell-en-us
  # browser tests
  nodejs npm chromium
  # Windows cross build and its checks (the window manager above maximises wine's windows too)
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 python3 python3-pefile
  # installers and packages, their checks, and a headless Wayland compositor for the window test
  nsis wixl lintian desktop-file-utils appstream file weston
  # release signing, and the release folder's manifests read back
  osslsigncode python3-yaml
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# node and npm may come from elsewhere than Debian on a developer's machine.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) == 0 ]] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
