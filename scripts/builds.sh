# The two builds the scripts share, read with "." from the top of the tree:
# build/test (Debug, AddressSanitizer and UndefinedBehaviorSanitizer, the tests)
# and build/release (optimised, with the tests and the benchmarks). Both treat
# warnings as errors. One configuration for each folder, so that the scripts
# never undo each other's build.
configure_test()
{
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORCHARD_SANITIZE=ON \
        -DORCHARD_TESTS=ON -DORCHARD_BENCH=OFF -DORCHARD_WERROR=ON >/dev/null
}

configure_release()
{
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORCHARD_SANITIZE=OFF \
        -DORCHARD_TESTS=ON -DORCHARD_BENCH=ON -DORCHARD_WERROR=ON >/dev/null
}
