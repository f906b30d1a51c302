#!/bin/sh
# Builds Orchard and starts it on the user's display, with the folders given to open.
# A second run reuses the build in build/release; while Orchard runs, a second start
# opens the folders in the running one.
set -e
# Folders named relative to where the script was started, before it moves.
here=$(pwd)
for arg do
  case "$arg" in
    /*) ;;
    *) arg="$here/$arg" ;;
  esac
  set -- "$@" "$arg"
  shift
done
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
