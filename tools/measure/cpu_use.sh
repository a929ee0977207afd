#!/usr/bin/env bash
# Measures the running program's CPU use (all its threads) and its UI thread's wake-ups over a span
# of time: hidden, visible and idle, and while a take plays, in a private desktop (Xvfb, openbox,
# trayer, a PulseAudio null sink).
#   tools/measure/cpu_use.sh [build folder] [seconds]
set -euo pipefail
build=$(realpath "${1:-build/release}")
seconds=${2:-10}
export QUILLON_BUILD=$build
source "$(dirname "$0")/../../tests/e2e/lib.sh"
start_display
start_window_manager
start_tray
isolate_folders
start_sound_server measure:48000:Measure

"$QUILLON" &
program=$!
E2E_PIDS+=($program)
wait_for 10 test -S "$XDG_RUNTIME_DIR/audio.halvane.quillon" || fail "the program did not start"
sleep 2

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk "{print \$14 + \$15}" "/proc/$program/stat"; }
user_ticks() { awk "{print \$14}" "/proc/$program/stat"; }
ui_ticks() { awk "{print \$14 + \$15}" "/proc/$program/task/$program/stat"; }
wakeups() { awk '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ {n += $2} END {print n}' "/proc/$program/task/$program/status"; }

measure() {
    local label=$1
    local cpu0 wake0 cpu1 wake1 user0 user1 ui0 ui1
    cpu0=$(cpu_ticks)
    user0=$(user_ticks)
    ui0=$(ui_ticks)
    wake0=$(wakeups)
    sleep "$seconds"
    cpu1=$(cpu_ticks)
    user1=$(user_ticks)
    ui1=$(ui_ticks)
    wake1=$(wakeups)
    awk -v label="$label" -v cpu=$((cpu1 - cpu0)) -v hz="$ticks_per_second" -v s="$seconds" -v wake=$((wake1 - wake0)) \
        -v user=$((user1 - user0)) -v ui=$((ui1 - ui0)) \
        'BEGIN {printf "%-22s CPU %5.2f %% of one core (%.2f %% user; UI thread %.2f %%), UI thread woke %d times in %d s\n", label, 100 * cpu / hz / s, 100 * user / hz / s, 100 * ui / hz / s, wake, s}'
}

measure "hidden, idle:"
"$QUILLON"
wait_for 5 window_visible || fail "the window did not show"
sleep 3
measure "visible, idle:"

# A take: the record button, the four count-in beats at 120 bpm, a few Rim hits, record again,
# then Space plays it.
read -r wx wy _ < <(window_geometry "$(main_window_id)")
xdotool windowfocus --sync "$(main_window_id)"
xdotool mousemove $((wx + 26)) $((wy + 658)) click 1
sleep 2.6
for _ in 1 2 3 4; do
    xdotool key d
    sleep 0.25
done
xdotool mousemove $((wx + 26)) $((wy + 658)) click 1
sleep 0.5
xdotool key space
sleep 1
measure "visible, take playing:"
"$QUILLON" --quit
