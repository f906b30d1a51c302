#!/bin/sh
# Builds Orchard twice, with warnings as errors: with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/test, where every test runs, and
# optimised in build/release (its tests and benchmarks are built, not run).
# A second run reuses both builds. Arguments go to ctest (-R NAME, say).
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
. scripts/builds.sh
configure_test
cmake --build build/test
configure_release
cmake --build build/release
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
cd build/test
ctest --output-on-failure -j"$(nproc)" "$@"
