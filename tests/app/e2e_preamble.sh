# shellcheck shell=bash
# Sourced by every end-to-end script of the program once it has read its arguments
# into `program` and `port` (the demo site's port compiled into the program). Takes the
# source tree and the artefact folder from the environment, loads the shared routines,
# moves the script into a private network namespace where that port is free (the
# script runs again there), and starts a fresh work folder with the program's own data,
# cache, config and runtime folders and a desktop (e2e_begin). When KESMORA_FAKE_BIN is
# given, its recording opener comes first in PATH and logs to $work/opened.log.
source_dir=${KESMORA_SOURCE_DIR:?}
artifacts=${KESMORA_ARTIFACTS:?}
fake_bin=${KESMORA_FAKE_BIN:-}

# shellcheck source=../support/e2e_lib.sh
source "$source_dir/tests/support/e2e_lib.sh"
e2e_private_network "$port" "$0" "$@" || exit $?

mkdir -p "$artifacts"
e2e_begin || exit 1
if [ -n "$fake_bin" ]; then
  export PATH="$fake_bin:$PATH"
  export KESMORA_TEST_OPENER_LOG="$work/opened.log"
  : >"$KESMORA_TEST_OPENER_LOG"
fi
