#!/usr/bin/env bash
# Sets everything up and runs the test suite, with warnings in our own code as errors.
#   scripts/test.sh              every label (unit, peers, e2e, gui, fuzz) in the Release build
#   scripts/test.sh --sanitize   unit and peers under AddressSanitizer + UBSan, built by clang++
# Exits non-zero when anything fails. gui tests run under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."

[[ $# -le 1 ]] || { echo "test.sh: one option at most" >&2; exit 2; }
case "${1:-}" in
  "") ;;
  --sanitize)
    scripts/setup.sh --sanitize --werror
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    exec ctest --test-dir build-asan -L 'unit|peers' --output-on-failure -j "$(nproc)" \
      --timeout 300 ;;
  *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
esac

scripts/setup.sh --werror
run=(ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600)
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x720x24" "${run[@]}"
else
  "${run[@]}"
fi
