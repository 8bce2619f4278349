#!/usr/bin/env bash
# Checks the direction of use between the folders: every quoted include of the
# repository's own files must run the way cmake/include_rules.txt allows, and app/core
# stays free of Qt. Every target sees the whole tree as its include root, so the compiler
# would accept an include that runs upward; this job is what refuses it. Prints each
# offending file:line with the rule it breaks and fails if there is any.
source "$(dirname "$0")/common.sh"
echo "== include rules"
rules=cmake/include_rules.txt
mapfile -t sources < <(git ls-files '*.h' '*.hpp' '*.cpp' '*.cc' '*.cpp.in')

# file:line:text of every quoted include whose target is a file of the repository (the
# generated headers, ui_*.h and *.moc, are not) and of every angle include in app/core.
quoted() {
  grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${sources[@]}" |
    while IFS= read -r hit; do
      file=${hit%%:*}
      rest=${hit#*:}
      target=${rest#*\"}
      target=${target%%\"*}
      if [[ -f $target ]]; then printf '%s:%s\t%s\n' "$file" "${rest%%:*}" "$target"; fi
    done
}

violations=$(quoted | awk -v rules="$rules" '
  function unit(path,   best, r) {
    best = ""
    for (r in allowed)
      if ((path == r || index(path, r "/") == 1) && length(r) > length(best)) best = r
    return best
  }
  function may(from, to,   n, list, i) {
    n = split(allowed[from], list, " ")
    for (i = 1; i <= n; i++)
      if (to == list[i] || index(to, list[i] "/") == 1) return 1
    return 0
  }
  BEGIN {
    while ((getline line < rules) > 0) {
      sub(/#.*/, "", line)
      n = split(line, field, /[ \t]+/)
      if (field[1] == "") { for (i = 1; i < n; i++) field[i] = field[i + 1]; n-- }
      if (n < 1 || field[1] == "") continue
      list = ""
      for (i = 2; i <= n; i++) list = list " " field[i]
      allowed[field[1]] = list
    }
    FS = "\t"
  }
  {
    split($1, where, ":")
    from = unit(where[1]); to = unit($2)
    if (from == "") { print $1 ": " where[1] " answers to no rule in " rules; next }
    if (from == to || may(from, $2)) next
    print $1 ": includes \"" $2 "\"; " from " may include only:" allowed[from]
  }')

qt=$(git ls-files 'app/core/*' | xargs grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Q|qt)' |
  sed -E 's/^([^:]+:[0-9]+):.*<([^>]+)>.*/\1: includes <\2>; app\/core includes no Qt header/' || true)

found=$(printf '%s\n%s\n' "$violations" "$qt" | sed '/^$/d')
if [[ -n $found ]]; then
  printf '%s\n' "$found"
  echo "include rules: $(wc -l <<<"$found") includes run against $rules"
  exit 1
fi
echo "include rules: ${#sources[@]} files keep $rules"
