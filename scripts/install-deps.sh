#!/usr/bin/env bash
# Installs every Debian 12 package that Corvane needs to build, run and test.
# Run as root. Non-interactive, idempotent: when everything is present it only checks.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(
  # toolchain
  build-essential cmake g++ ninja-build pkg-config ccache git procps
  # core libraries
  libmp3lame-dev libmpg123-dev libcurl4-openssl-dev ca-certificates openssl
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev valgrind python3 libssl-dev curl
  nlohmann-json3-dev libtag1-dev python3-mutagen
  sox libsox-fmt-mp3 lame espeak-ng ffmpeg mpg123
  # audio host: JUCE 7 (with juceaide and its CMake package), Qt 6, JACK and the headers JUCE builds against
  juce-modules-source qt6-base-dev jackd2 libjack-jackd2-dev libasound2-dev libfreetype-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libxrender-dev libpng-dev libjpeg-dev
  # user interface: Qt Qml and Quick (qt6-base-dev brings Core, Gui, Widgets and Test), and the
  # QtQuick module that QML scenes import
  qt6-declarative-dev qml6-module-qtquick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (run as root): ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
