#!/usr/bin/env bash
# clang, AddressSanitizer + UBSan, the window: its tests in process and the end-to-end
# runs of the program built for the demo site (label gui).
source "$(dirname "$0")/common.sh"
echo "== sanitizer build of the window (clang, ASan + UBSan): GUI tests, end-to-end program"
CC=clang CXX=clang++ cmake -S . -B build-asan-gui -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKESMORA_BENCH=OFF -DKESMORA_SANITIZE=ON -DKESMORA_WERROR=ON "${ccache_flags[@]}" >/dev/null
cmake --build build-asan-gui -j "$jobs"
# Leak detection stays off here: Qt, fontconfig and the web engine keep allocations for
# the life of the process by design. So does the new/delete size check: the web engine
# (Chromium, not instrumented) frees some objects through a base of another size. Every
# other finding fails the run.
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1
ctest --test-dir build-asan-gui --output-on-failure -j "$jobs" -L gui -LE e2e
# The end-to-end runs take the desktop one at a time anyway; alone on the machine, an
# instrumented program with its engine processes keeps the timing of a real desktop.
ctest --test-dir build-asan-gui --output-on-failure -L e2e
