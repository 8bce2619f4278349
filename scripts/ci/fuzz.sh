#!/usr/bin/env bash
# Each fuzzer of the sanitizer build (sanitize.sh) for a bounded time, from a copy of
# its seeds. Fails when the build holds other fuzzers than fuzz/ declares, or when a
# fuzzer reports a finding (crash, sanitizer error, leak, time-out, memory limit) or
# cannot run: its whole report is printed, and the input it saved goes to the findings
# folder ($KESMORA_FUZZ_FINDINGS, else build-asan/fuzz-findings), never into the tree.
source "$(dirname "$0")/common.sh"
echo "== fuzzers (bounded runs; any finding fails)"
fuzz_seconds=${KESMORA_FUZZ_SECONDS:-20}
findings=${KESMORA_FUZZ_FINDINGS:-$root/build-asan/fuzz-findings}
mkdir -p "$findings"

# Every fuzzer fuzz/ declares must have been built, and nothing else counts as one.
mapfile -t declared < <(grep -rhoE '^kesmora_fuzzer\([A-Za-z0-9_]+' fuzz \
  --include=CMakeLists.txt | sed 's/^kesmora_fuzzer(//' | sort)
mapfile -t built < <(find build-asan/fuzz -type f -name 'fuzz_*' -perm -u+x -printf '%f\n' \
  2>/dev/null | sort)
if [ "${#declared[@]}" -eq 0 ] || [ "${declared[*]}" != "${built[*]}" ]; then
  echo "fuzz: fuzz/ declares ${#declared[@]} fuzzers (${declared[*]}), build-asan has" \
    "${#built[@]} (${built[*]}); run sanitize.sh first" >&2
  exit 1
fi
echo "${#built[@]} fuzzers, ${fuzz_seconds}s each"

failed=0
for name in "${built[@]}"; do
  fuzzer=$(find "$root/build-asan/fuzz" -type f -name "$name" -perm -u+x | head -n 1)
  work=$(mktemp -d)
  mkdir "$work/corpus"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/corpus/"
  # Run from the scratch folder: libFuzzer writes into the current folder by default.
  code=0
  (cd "$work" && "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$name-" corpus) >"$work/report" 2>&1 || code=$?
  if [ "$code" -ne 0 ]; then
    echo "FAIL: $name exited with $code; its report:"
    cat "$work/report"
    failed=1
  else
    echo "-- $name: $(grep -E '^Done [0-9]+ runs' "$work/report" || tail -n 1 "$work/report")"
  fi
  rm -rf "$work"
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: findings kept in $findings" >&2
  exit 1
fi
