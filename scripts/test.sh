#!/usr/bin/env bash
# Sets up, builds the debug (AddressSanitizer + UndefinedBehaviorSanitizer) and ThreadSanitizer
# builds, and runs every test: the unit tests with ctest, the threaded tests under
# ThreadSanitizer, and the end-to-end tests against a real display, sound server and tray.
set -euo pipefail
cd "$(dirname "$0")/.."
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

scripts/setup.sh dev

echo "== unit tests (dev: ASan + UBSan)"
ctest --preset dev -LE e2e

echo "== threaded tests (ThreadSanitizer)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)" --target quillon_tsan_tests
ctest --preset tsan --no-tests=ignore

echo "== end-to-end tests"
tests/e2e/run_all.sh build/dev
