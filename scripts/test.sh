#!/bin/sh
# Builds Orchard with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# A second run reuses the build in build/test.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORCHARD_SANITIZE=ON -DORCHARD_TESTS=ON \
      -DORCHARD_BENCH=OFF >/dev/null
cmake --build build/test
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
cd build/test
ctest --output-on-failure -j"$(nproc)" "$@"
