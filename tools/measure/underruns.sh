#!/usr/bin/env bash
# Counts the output's underruns while a take plays on a loaded machine: the program in a private
# desktop with a PulseAudio null sink whose debug log counts every underrun of our stream (RtAudio
# names it "Playback"), one busy
# process per core (sha256sum /dev/zero), a recorded take looping for the given time. With
# "normal", the render thread is put back to normal scheduling first, as when real-time scheduling is
# refused. With "server", every thread of the sound server is put on real-time scheduling too
# (below the render thread), to tell the server's own delays from the program's.
#   tools/measure/underruns.sh [build folder] [seconds] [realtime|normal|server]
set -euo pipefail
build=$(realpath "${1:-build/release}")
seconds=${2:-60}
mode=${3:-realtime}
export QUILLON_BUILD=$build
source "$(dirname "$0")/../../tests/e2e/lib.sh"
start_display
start_window_manager
isolate_folders
PULSE_EXTRA_ARGS=--log-level=debug start_sound_server measure:48000:Measure

"$QUILLON" 2>"$E2E_TMP/quillon.err" &
program=$!
E2E_PIDS+=($program)
wait_for 8 window_visible || fail "the window did not show"
window=$(main_window_id)
xdotool windowfocus --sync "$window"
sleep 0.5
read -r wx wy _ < <(window_geometry "$window")
xdotool key c
sleep 1

# A bar of hits: the record button, the count-in, eighths on Kick and Hat, record again; Space plays it.
xdotool mousemove $((wx + 26)) $((wy + 658)) click 1
sleep 2.1
for _ in 1 2 3 4; do
    xdotool key z
    sleep 0.25
    xdotool key c
    sleep 0.25
done
xdotool mousemove $((wx + 26)) $((wy + 658)) click 1
sleep 0.3
xdotool key space

render_threads() { ps -L -o tid=,cls= -p "$program" | awk '$2 == "FF" || $2 == "RR" {print $1}'; }
if [[ $mode == normal ]]; then
    for tid in $(render_threads); do chrt -o -p 0 "$tid"; done
fi
echo "render threads on real-time scheduling: $(render_threads | wc -l)"
if [[ $mode == server ]]; then
    for tid in $(ps -L -o tid= -p "$(pgrep -n -f "pulseaudio.*$PULSE_RUNTIME_PATH")"); do chrt -f -p 5 "$tid"; done
    ps -L -o tid=,cls=,rtprio=,comm= -p "$(pgrep -n -f "pulseaudio.*$PULSE_RUNTIME_PATH")"
fi

busy=()
for _ in $(seq "$(nproc)"); do
    sha256sum /dev/zero &
    busy+=($!)
    E2E_PIDS+=($!)
done
sleep 1
before=$(grep -c "Implicit underrun of 'Playback'" "$E2E_TMP/pulseaudio.log" || true)
sleep "$seconds"
after=$(grep -c "Implicit underrun of 'Playback'" "$E2E_TMP/pulseaudio.log" || true)
kill "${busy[@]}" 2>/dev/null || true
echo "load: $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores; $mode scheduling"
echo "underruns in $seconds s of the take playing: $((after - before))"
grep -o "underrun of '[^']*'" "$E2E_TMP/pulseaudio.log" | sort | uniq -c || true
grep '\[audio\]' "$E2E_TMP/quillon.err" | tail -3 || true
