#!/usr/bin/env bash
# Runs a command (a benchmark, most often) beside a private PulseAudio with a 48 kHz null sink as
# the default output, as the end-to-end tests start one:
#   tools/measure/with_sound_server.sh build/release/bench/app/input_latency_bench --benchmark_repetitions=3
set -euo pipefail
export QUILLON_BUILD=${QUILLON_BUILD:-$(realpath build/release)}
source "$(dirname "$0")/../../tests/e2e/lib.sh"
isolate_folders
start_sound_server measure:48000:Measure
"$@"
