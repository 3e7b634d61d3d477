#!/usr/bin/env bash
# Installs everything the project needs to build, run and test on Debian 12.
# Safe to run again: apt-get and npm skip what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config clang-format git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev nlohmann-json3-dev
  libbrotli-dev libssl-dev libsecret-1-dev libx11-dev libxtst-dev libxfixes-dev libegl-dev
  libxdamage-dev libxcb-shm0-dev libsqlite3-dev
  libxcb1-dev libxcb-xfixes0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # OCR
  libopencv-core-dev libopencv-imgproc-dev libpolyclipping-dev
  libtesseract-dev libleptonica-dev tesseract-ocr-chi-sim tesseract-ocr-eng
  libmagickcore-6.q16-dev libopenexr-dev libwebp-dev
  python3-onnx python3-numpy
  # the pages' glyphs (DejaVu Sans: the symbols the CJK font lacks) and speech beyond English
  fonts-noto-cjk fonts-noto-color-emoji fonts-dejavu-core espeak-ng
  # icons and pet art from SVG sources
  librsvg2-bin webp
  # tests: a display, a window manager, input, clipboard, a session bus
  xvfb xauth openbox xcompmgr xdotool xclip x11-utils dbus dbus-x11 imagemagick
  # tests: the image formats' files are written by their own tools (png2ff for farbfeld)
  farbfeld
  # tests: a real Secret Service on the test's own session bus (GNOME Keyring and its prompter)
  gnome-keyring gcr
  # the float tests paint the root window (xsetroot)
  x11-xserver-utils
  libcairo2-dev libpango1.0-dev chromium
  # the OCR tests' and benchmarks' UI screens: GNOME's and the browsers' sans fonts, and the
  # other faces the tests' own font set names (tests/unit/ocr/fixtures/test_fonts.cpp)
  fonts-cantarell fonts-liberation2 fonts-urw-base35 libfontconfig-dev
  # tests: the test CA of the loopback https cloud
  openssl
  # tests: locales that write a decimal comma, as gtk_init sets them for such users
  locales
  # tests: the storage tests read and checkpoint the web storage file
  sqlite3
)

need_install=()
# The machine may carry its own Node.js; Debian's is only a fall-back.
command -v npm >/dev/null 2>&1 || APT_PACKAGES+=(nodejs npm)
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need_install+=("$p")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ ${#need_install[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${need_install[@]}"
fi

# The number tests run under these; Debian's locales package compiles none by itself.
for loc in de_DE fr_FR ru_RU; do
  locale -a 2>/dev/null | grep -qx "$loc.utf8" || $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
done

if [ -f package.json ]; then
  npm ci --ignore-scripts --no-audit --no-fund
fi
[ -x tools/install-ocr-resources.sh ] && tools/install-ocr-resources.sh
echo "setup: done"
