#!/usr/bin/env bash
# gcc, everything (window, tests, benchmarks) with -Werror, then every test with ctest;
# the GUI tests start their own Xvfb desktop (tests/support/desktop.sh).
source "$(dirname "$0")/common.sh"
echo "== build (gcc, everything)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESMORA_WERROR=ON \
  "${ccache_flags[@]}" >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"
