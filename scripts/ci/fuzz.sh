#!/usr/bin/env bash
# Each fuzzer of the sanitizer build (sanitize.sh) for a bounded time, from its seeds.
source "$(dirname "$0")/common.sh"
echo "== fuzzers (bounded runs)"
fuzz_seconds=${KESMORA_FUZZ_SECONDS:-20}
mapfile -t fuzzers < <(find build-asan/fuzz -type f -name 'fuzz_*' -perm -u+x | sort)
if [ "${#fuzzers[@]}" -eq 0 ]; then
  echo "fuzz: no fuzzer built (run sanitize.sh first)" >&2
  exit 1
fi
for f in "${fuzzers[@]}"; do
  name=$(basename "$f")
  corpus="$root/fuzz/corpus/$name"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
  echo "-- $name (${fuzz_seconds}s)"
  "$f" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 "$work" 2>&1 | tail -n 2
  rm -rf "$work"
done
