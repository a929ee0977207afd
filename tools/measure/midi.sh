#!/usr/bin/env bash
# Runs a command (the MIDI benchmark, most often) beside a private PulseAudio with a 48 kHz null sink
# and a private JACK server with its dummy driver (48 kHz, 128-frame periods):
#   tools/measure/midi.sh build/release/bench/midi/midi_latency_bench
set -euo pipefail
export QUILLON_BUILD=${QUILLON_BUILD:-$(realpath build/release)}
source "$(dirname "$0")/../../tests/e2e/lib.sh"
isolate_folders
start_sound_server measure:48000:Measure
export JACK_DEFAULT_SERVER=quillon-measure-midi JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >"$E2E_TMP/jackd.log" 2>&1 &
E2E_PIDS+=($!)
jack_wait -w -t 10 >/dev/null 2>&1 || fail "jackd did not start: $(tail -5 "$E2E_TMP/jackd.log")"
"$@"
