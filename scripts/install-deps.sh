#!/usr/bin/env bash
# Installs the Debian packages the program and its tests need. Idempotent: when every
# package is already there it only runs one dpkg query and returns.
set -euo pipefail

build_pkgs=(
  cmake g++ make pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-mysql libgl-dev
  portaudio19-dev libasound2-dev libjack-jackd2-dev libasound2-plugins libpulse-dev
  libmp3lame0 libmp3lame-dev libfdk-aac2 libfdk-aac-dev
  libcurl4-openssl-dev libsqlite3-dev
  ffmpeg
)
test_pkgs=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  mariadb-server mariadb-client
  pulseaudio pulseaudio-utils alsa-utils
  icecast2 curl python3
  xvfb fluxbox xdotool imagemagick
)

want=("${build_pkgs[@]}")
if [ "${1:-}" = "--test" ]; then want+=("${test_pkgs[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

# The AAC encoder library lives in Debian's non-free component.
enable_non_free() {
  local changed=0
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    if grep -q '^Components:' /etc/apt/sources.list.d/debian.sources &&
       grep '^Components:' /etc/apt/sources.list.d/debian.sources | grep -vq 'non-free\b'; then
      $SUDO sed -i -E '/^Components:/{/non-free( |$)/!s/$/ contrib non-free/}' /etc/apt/sources.list.d/debian.sources
      changed=1
    fi
  fi
  if [ -f /etc/apt/sources.list ] && grep -Eq '^deb .*debian' /etc/apt/sources.list &&
     grep -E '^deb .*debian' /etc/apt/sources.list | grep -vq 'non-free\b'; then
    $SUDO sed -i -E '/^deb .*debian/{/non-free( |$)/!s/$/ contrib non-free/}' /etc/apt/sources.list
    changed=1
  fi
  return 0
}
enable_non_free

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# Servers must not start on their own when installed: the test scripts start private ones.
policy_added=0
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  policy_added=1
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
if [ $policy_added = 1 ]; then $SUDO rm -f /usr/sbin/policy-rc.d; fi
