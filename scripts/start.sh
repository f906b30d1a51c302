#!/bin/sh
# Builds Orchard and starts it on the user's display. A second run reuses the build in build/release.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
. scripts/builds.sh
configure_release
cmake --build build/release
if [ ! -x build/release/shell/orchard ]; then
  echo "Orchard's shell is not built yet: there is nothing to start."
  exit 0
fi
exec build/release/shell/orchard "$@"
