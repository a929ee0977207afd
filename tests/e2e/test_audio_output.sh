#!/usr/bin/env bash
# Sound out of a real sound server: a private PulseAudio with two null sinks. A kit sound hit once
# reaches the sink's monitor at the engine's level; choosing the other sink as the default moves the
# output within about a second; with no server at all the wakes hold back and the failure shows once.
source "$(dirname "$0")/lib.sh"
isolate_folders
CHECK=$QUILLON_BUILD/tools/audio_check/quillon_audio_check
KICK=$QUILLON_BUILD/Resources/Kit/kick.wav
[[ -x $CHECK ]] || fail "no $CHECK"
[[ -f $KICK ]] || fail "no $KICK"

# Two null sinks at different rates; only our own server may answer.
start_sound_server first:48000:First second:44100:Second

# One hit of the kick, recorded from the sink's monitor at the sink's own rate.
parecord --device=first.monitor --rate=48000 --channels=2 --format=float32le --file-format=wav \
    "$E2E_TMP/hit.wav" &
recorder=$!
E2E_PIDS+=($recorder)
sleep 0.3
"$CHECK" play "$KICK" 6 1.0 >"$E2E_TMP/play.out" 2>"$E2E_TMP/play.err" || fail "play: $(cat "$E2E_TMP/play.out" "$E2E_TMP/play.err")"
kill $recorder
wait $recorder 2>/dev/null || true
cat "$E2E_TMP/play.out"
latency=$(sed -n 's/^trigger to first frame \(-\?[0-9]*\).*/\1/p' "$E2E_TMP/play.out")
((latency < 100)) || fail "the hit took $latency ms to reach the render callback"
grep -q '^\[audio\] started at 48000 Hz, first$' "$E2E_TMP/play.err" || fail "no start line: $(cat "$E2E_TMP/play.err")"
expected=$(sed -n 's/^expected peak //p' "$E2E_TMP/play.out")
peak=$(sox "$E2E_TMP/hit.wav" -n stat 2>&1 |
    awk '/^Maximum amplitude/ {hi=$3} /^Minimum amplitude/ {lo=-$3} END {print (hi > lo ? hi : lo)}')
echo "recorded peak $peak"
awk -v p="$peak" -v e="$expected" 'BEGIN {exit !(p > e * 0.98 && p < e * 1.02)}' ||
    fail "the recorded peak $peak is not the expected $expected"

# A new default sink moves the output within about a second.
"$CHECK" follow 6 >"$E2E_TMP/follow.out" 2>"$E2E_TMP/follow.err" &
follower=$!
E2E_PIDS+=($follower)
wait_for 5 grep -q '^\[audio\] started at 48000 Hz, first$' "$E2E_TMP/follow.err" || fail "follow did not start"
sleep 0.5
# The latency the server reports for our stream (its buffer, then the sink's).
pactl list sink-inputs |
    awk '/^Sink Input/ {l=""} /Latency:/ {l=l" "$1" "$3" "$4} /application.name = "Quillon"/ {print "stream latency:" l}'
switched=$(now_ms)
pactl set-default-sink second
wait_for 3 grep -q '^\[audio\] started at 44100 Hz, second$' "$E2E_TMP/follow.err" ||
    fail "the output did not move: $(cat "$E2E_TMP/follow.err")"
moved_ms=$(($(now_ms) - switched))
echo "moved to the new default sink in $moved_ms ms"
((moved_ms < 2000)) || fail "moving took $moved_ms ms"
grep -q '^Quillon: output changed or failed: first -> second$' "$E2E_TMP/follow.err" || fail "no change line"
second_index=$(pactl list short sinks | awk '$2 == "second" {print $1}')
stream_sink=$(pactl list sink-inputs | awk '/^Sink Input/ {s=""} /^\tSink:/ {s=$2} /application.name = "Quillon"/ {print s}')
[[ $stream_sink == "$second_index" ]] || fail "our stream is on sink '$stream_sink', not $second_index"
wait $follower || fail "follow exited $?"

# No server at all: the first wake fails fast, the rest hold back for two seconds, one report.
kill "${SOUND_SERVER_PIDS[@]}"
wait "${SOUND_SERVER_PIDS[@]}" 2>/dev/null || true
export PULSE_SERVER=unix:$E2E_TMP/no-server/native
"$CHECK" wake-burst 20 >"$E2E_TMP/burst.out" 2>"$E2E_TMP/burst.err"
cat "$E2E_TMP/burst.out"
longest=$(sed -n 's/^longest wake \([0-9]*\).*/\1/p' "$E2E_TMP/burst.out")
((longest < 1500)) || fail "a wake took $longest ms"
grep -q 'running 0' "$E2E_TMP/burst.out" || fail "the output ran without a server"
reports=$(grep -c "^Quillon: audio didn't start: " "$E2E_TMP/burst.err" || true)
((reports == 1)) || fail "$reports failure reports: $(cat "$E2E_TMP/burst.err")"
echo "audio output: ok"
