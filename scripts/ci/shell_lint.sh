#!/usr/bin/env bash
# Runs shellcheck over every shell script of the repository: the commands and CI jobs of
# scripts/, the demo site's, the tests' and the benchmarks'. Fails on any finding, notes
# and style included. Sourced files are followed from beside the script that sources
# them (.shellcheckrc), so what a job takes from common.sh counts as assigned.
source "$(dirname "$0")/common.sh"
echo "== shell lint (shellcheck)"
mapfile -t files < <(git ls-files 'scripts/*.sh' 'demo/*.sh' 'tests/*.sh' 'bench/*.sh')
shellcheck "${files[@]}"
echo "shell lint: ${#files[@]} files clean"
