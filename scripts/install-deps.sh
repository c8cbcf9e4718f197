#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when any is missing.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          liblua5.4-dev libsystemd-dev libreadline-dev dbus-daemon systemd time
          python3 help2man libxml2-utils clang-format clang-tidy librsvg2-bin bash-completion
          libcpp-httplib-dev nlohmann-json3-dev libjs-leaflet chromium-headless-shell python3-websocket)
packages+=(curl)  # the map tests talk to the map over HTTP
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
