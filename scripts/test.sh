#!/usr/bin/env bash
# Sets up, builds the debug (AddressSanitizer + UndefinedBehaviorSanitizer) and ThreadSanitizer
# builds, and runs every test: the unit tests with ctest, the threaded tests under
# ThreadSanitizer, and the end-to-end tests against a real display, sound server and tray.
set -euo pipefail
cd "$(dirname "$0")/.."
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

scripts/setup.sh dev
# The optimised build is what users run (and what the benchmarks measure): it must build too.
scripts/setup.sh release

# The unit tests labelled "display" open windows: give them a display of their own.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
    [[ -s $display_file ]] && break
    sleep 0.05
done
export DISPLAY=":$(head -n1 "$display_file")" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

echo "== unit tests (dev: ASan + UBSan)"
ctest --preset dev -LE e2e

echo "== threaded tests (ThreadSanitizer)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)" --target quillon_tsan_tests
ctest --preset tsan --no-tests=ignore

echo "== end-to-end tests"
tests/e2e/run_all.sh build/dev
