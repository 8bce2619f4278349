#!/usr/bin/env bash
# Every C++ file of the repository against .clang-format; fails on any difference.
source "$(dirname "$0")/common.sh"
echo "== format check (clang-format)"
mapfile -t files < <(git ls-files '*.h' '*.cpp')
clang-format --dry-run --Werror "${files[@]}"
echo "format check: ${#files[@]} files clean"
