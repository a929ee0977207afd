#!/usr/bin/env bash
# Runs every tests/e2e/test_*.sh against the program of the given build folder, each in a desktop
# of its own (see lib.sh), and prints one "N passed, N failed" line.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build/dev}")
passed=0
failed=0
for test in tests/e2e/test_*.sh; do
    [[ -e $test ]] || continue
    name=$(basename "$test" .sh)
    log=$(mktemp "/tmp/quillon-e2e-$name.XXXXXX")
    if timeout 600 env QUILLON_BUILD="$build" bash "$test" >"$log" 2>&1; then
        echo "PASS $name"
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        sed 's/^/    /' "$log"
        failed=$((failed + 1))
    fi
    rm -f "$log"
done
echo "e2e: $passed passed, $failed failed"
((failed == 0))
