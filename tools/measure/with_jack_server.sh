#!/usr/bin/env bash
# Runs a command (a latency benchmark, most often) beside a private JACK server with its dummy
# driver at 48 kHz and 128-frame periods, real-time when the user's limits allow it, and no
# PulseAudio or ALSA device to find first, so the output opens on JACK. The dummy driver wakes on
# a steady timer, so the figures show the program's own part of the road without a sound server's
# irregular requests:
#   tools/measure/with_jack_server.sh build/release/bench/app/input_latency_bench --benchmark_repetitions=3
# Afterwards it prints how many cycles the server counted as late ("XRun") while the command ran.
set -euo pipefail
export QUILLON_BUILD=${QUILLON_BUILD:-$(realpath build/release)}
source "$(dirname "$0")/../../tests/e2e/lib.sh"
isolate_folders
export PULSE_SERVER=unix:$E2E_TMP/no-pulse ALSA_CONFIG_PATH=$E2E_TMP/alsa.conf
: >"$ALSA_CONFIG_PATH"
export JACK_DEFAULT_SERVER=quillon-measure-$$ JACK_NO_AUDIO_RESERVATION=1
realtime=(-R -P 70)
if ! chrt -f 1 true 2>/dev/null; then
    echo "real-time scheduling is not allowed here: jackd runs without it" >&2
    realtime=(--no-realtime)
fi
jackd "${realtime[@]}" -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >"$E2E_TMP/jackd.log" 2>&1 &
E2E_PIDS+=($!)
jack_wait -w -t 10 >/dev/null 2>&1 || fail "jackd did not start: $(tail -5 "$E2E_TMP/jackd.log")"
status=0
"$@" || status=$?
echo "jackd counted $(grep -c 'XRun' "$E2E_TMP/jackd.log" || true) late cycles" >&2
exit $status
