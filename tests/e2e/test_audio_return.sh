#!/usr/bin/env bash
# Hits played while the sound server is gone are not kept for its return: with the server stopped,
# Q pressed ten times, then the server started again, the next Q sounds as one hit and nothing louder.
source "$(dirname "$0")/lib.sh"
start_display
start_window_manager
isolate_folders
start_sound_server pads:48000:Pads


"$QUILLON" 2>"$E2E_TMP/quillon.err" &
E2E_PIDS+=($!)
wait_for 8 window_visible || fail "the window did not show"
xdotool windowfocus --sync "$(main_window_id)"
sleep 0.5
# The first key opens the output; the hit after it is the level of one Q.
xdotool key c
sleep 1.5
single=$(record 1.5 single xdotool key q)
echo "one Q: peak $single"
awk -v p="$single" 'BEGIN {exit !(p > 0.05)}' || fail "Q played nothing: $(cat "$E2E_TMP/quillon.err")"
sleep 2

# The server goes; the program notices at its next device check and ten hits find no output.
kill "${SOUND_SERVER_PIDS[@]}"
wait "${SOUND_SERVER_PIDS[@]}" 2>/dev/null || true
sleep 1.5
for _ in $(seq 10); do
    xdotool key q
    sleep 0.05
done
last_q=$(now_ms)
start_sound_server pads:48000:Pads
# A wake within two seconds of the failed open does not try again.
while (($(now_ms) - last_q < 2300)); do sleep 0.1; done
back=$(record 1.5 back xdotool key q)
echo "Q after the server came back: peak $back"
awk -v p="$back" -v s="$single" 'BEGIN {exit !(p > s * 0.7)}' || fail "the Q after the return played too little ($back)"
awk -v p="$back" -v s="$single" 'BEGIN {exit !(p < s * 1.1)}' || fail "the queued hits sounded at once ($back against $single)"
xdotool key ctrl+q
echo "audio return: ok"
