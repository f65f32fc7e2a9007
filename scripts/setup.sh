#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: when
# everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ pkg-config python3 mold
  mingw-w64 g++-mingw-w64-x86-64-posix lld clang-format
  wine wine64 xvfb xauth libgl1-mesa-dri
  libstb-dev zlib1g-dev libz-mingw-w64-dev llvm-14-dev
  googletest libbenchmark-dev libfftw3-dev libboost-dev libabsl-dev
  python3-hypothesis qtbase5-dev
  python3-sympy python3-scipy python3-numpy
  libcairo2-dev
  libpango1.0-dev
  libre2-dev
  libpixman-1-dev
  libmuparser-dev
  clang-14
  libclang-rt-14-dev
  nodejs
  python3-fonttools
  python3-brotli
  libharfbuzz-bin
  libharfbuzz-dev
  libqscintilla2-qt5-dev
  fonts-firacode
  fonts-jetbrains-mono
  fonts-dejavu-core
  fonts-roboto-unhinted
  fonts-fork-awesome
  fonts-liberation
  fonts-inconsolata
  python3-freetype
  python3-icu
  libfreetype-dev
  librsvg2-bin
  libxml2-utils
  librsvg2-dev
  python3-pil
  pngcheck
  python3-cairo
  chromium
  locales
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The number readers are checked under a locale whose decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
