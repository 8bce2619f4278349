#!/usr/bin/env bash
# The test command: installs what is missing, then runs the CI jobs of scripts/ci in
# order. A new job is one script there and one line below. Under CI (CI=true) a test
# that lacks a peer fails instead of skipping.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

bash scripts/ci/format_check.sh
bash scripts/ci/shell_lint.sh
bash scripts/ci/include_rules.sh
bash scripts/ci/build_test.sh
bash scripts/ci/sanitize.sh
bash scripts/ci/sanitize_gui.sh
bash scripts/ci/fuzz.sh
bash scripts/ci/tsan.sh
bash scripts/ci/package.sh
echo "== all tests passed"
