#!/usr/bin/env bash
# clang, headless, AddressSanitizer + UBSan, with the libFuzzer targets; runs the
# headless tests. fuzz.sh runs the fuzzers built here.
source "$(dirname "$0")/common.sh"
echo "== sanitizer build (clang, ASan + UBSan, headless)"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKESMORA_GUI=OFF -DKESMORA_BENCH=OFF -DKESMORA_SANITIZE=ON -DKESMORA_FUZZ=ON \
  -DKESMORA_WERROR=ON "${ccache_flags[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L headless
