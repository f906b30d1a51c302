#!/bin/sh
# Installs the Debian packages Orchard needs to build and test, when any is missing.
set -e
PACKAGES="build-essential cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev
libbenchmark-dev libboost-dev libsqlite3-dev zlib1g-dev qt6-base-dev libgl-dev xvfb xauth
clang-14 libclang-rt-14-dev attr dosfstools fonts-dejavu-core libxcb1-dev"
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
