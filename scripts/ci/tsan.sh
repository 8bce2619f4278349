#!/usr/bin/env bash
# clang, headless, ThreadSanitizer: builds and runs only the test programs labelled
# `threads` (add the label in kesmora_gtest to bring a program in).
source "$(dirname "$0")/common.sh"
echo "== thread sanitizer (clang, headless, tests labelled threads)"
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKESMORA_GUI=OFF -DKESMORA_BENCH=OFF -DKESMORA_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" "${ccache_flags[@]}" >/dev/null
mapfile -t targets < <(ctest --test-dir build-tsan -N -L threads | sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build build-tsan -j "$jobs" --target "${targets[@]}"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads
