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
  # the controls and editors: qmltestrunner and qmllint (in /usr/lib/qt6/bin), the QML modules
  # the documents import, Roboto, and the tools of the screenshot script (Xvfb, import, xdotool)
  qt6-declarative-dev-tools qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml qml6-module-qtqml-models
  qml6-module-qtqml-workerscript qml6-module-qttest qml6-module-qt-labs-platform fonts-roboto-unhinted
  xvfb xauth imagemagick x11-utils xdotool
  # the main window's shadows, and the check of the desktop file
  qml6-module-qt5compat-graphicaleffects desktop-file-utils
)

# Roboto Mono: no Debian 12 package has it. The npm package below, at a pinned version and
# checked by the font's digest, is fetched into the build tree (never the source tree) with no
# package scripts run. Once the checked font is there, nothing is fetched again: a second run,
# every configure and every build work without the network. Deleting build/ needs one more run
# of this script with the network.
roboto_mono_package="@expo-google-fonts/roboto-mono@0.4.2"
roboto_mono_sha256="e4bf45837847d4abfa5a502b807a83393aa138727bdb9ea9c93fb17d53208d95"
npm_prefix="$(cd "$(dirname "$0")/.." && pwd)/build/third_party/npm"
roboto_mono_ttf="$npm_prefix/node_modules/@expo-google-fonts/roboto-mono/400Regular/RobotoMono_400Regular.ttf"

roboto_mono_checked() {
  [ -f "$roboto_mono_ttf" ] && echo "$roboto_mono_sha256  $roboto_mono_ttf" | sha256sum --check --status
}

fetch_roboto_mono() {
  if roboto_mono_checked; then
    return 0
  fi
  echo "install-deps: fetching $roboto_mono_package into $npm_prefix"
  mkdir -p "$npm_prefix"
  npm install --prefix "$npm_prefix" --no-save --no-audit --no-fund --ignore-scripts "$roboto_mono_package"
  if ! roboto_mono_checked; then
    echo "install-deps: $roboto_mono_ttf does not match its recorded sha256 ($roboto_mono_sha256)" >&2
    exit 1
  fi
}

# Debian's npm only where no npm command exists: a Node installed otherwise would conflict with it.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  fetch_roboto_mono
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (run as root): ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
fetch_roboto_mono
