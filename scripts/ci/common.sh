# shellcheck shell=bash
# Sourced by every job under scripts/ci: the repository root, the job count, ccache with
# its cache under the build folders, and what the Qt WebEngine tests need as root.
# `jobs` and `ccache_flags` are read by the jobs, not here.
# shellcheck disable=SC2034
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
jobs=${KESMORA_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$root/build/.ccache}
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
ccache_flags=()
if command -v ccache >/dev/null; then
  ccache_flags=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Qt WebEngine refuses to run as root inside its own sandbox; tests only.
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
