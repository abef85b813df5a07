#!/usr/bin/env bash
# Sets everything up and runs the whole test suite.
#   scripts/test.sh               all labels (unit, peers, e2e, gui) in the normal build
#   scripts/test.sh --sanitize    unit and peers under AddressSanitizer + UBSan
# Exits non-zero when anything fails. gui tests run under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" == "--sanitize" ]]; then
  scripts/setup.sh --sanitize
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-asan -L 'unit|peers' --output-on-failure -j "$(nproc)" --timeout 300
  exit
fi
[[ $# -eq 0 ]] || { echo "test.sh: unknown option $1" >&2; exit 2; }

scripts/setup.sh
run=(ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600)
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x720x24" "${run[@]}"
else
  "${run[@]}"
fi
