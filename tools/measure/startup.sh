#!/usr/bin/env bash
# Start-up time: starts the program again and again in a private desktop (Xvfb, openbox, trayer, a
# PulseAudio null sink) and reports the median time from the launch to the icon embedded in the
# tray, with the median of each step between, read from the program's start-up trace
# (QUILLON_STARTUP_TRACE: "[startup] <step> <microseconds since 1970>" on standard error).
# Given a reference program (another build of it that writes the same trace), the two start in
# turns in the same desktop and the medians of both are reported, with their ratio.
#   tools/measure/startup.sh [build folder] [starts] [reference program]
set -euo pipefail
build=$(realpath "${1:-build/release}")
starts=${2:-10}
reference=${3:+$(realpath "$3")}
export QUILLON_BUILD=$build
source "$(dirname "$0")/../../tests/e2e/lib.sh"
start_display
start_window_manager
start_tray
isolate_folders
start_sound_server measure:48000:Measure

# The tray's icon window: a window named Quillon no larger than the tray.
icon_shown() {
    local id width
    for id in $(xdotool search --onlyvisible --name '^Quillon$' 2>/dev/null); do
        width=$(xwininfo -id "$id" | awk '/Width:/ {print $2}') || continue
        ((${width:-1000} <= 100)) && return 0
    done
    return 1
}

# The steps in the order the program passes them; each is timed from the one before.
steps=("main" "instance checked" "crash capture set" "audio started" "settings read" "kit sounds decoded"
    "model loaded" "event loop made" "app made" "window made" "icon made" "icon embedded")

export QUILLON_STARTUP_TRACE=1
programs=("$QUILLON")
[[ -z $reference ]] || programs+=("$reference")
for ((p = 0; p < ${#programs[@]}; p++)); do
    : >"$E2E_TMP/rows-$p"
done
for run in $(seq "$starts"); do
    for ((p = 0; p < ${#programs[@]}; p++)); do
        trace=$E2E_TMP/trace-$run-$p
        launched=${EPOCHREALTIME/./}
        "${programs[p]}" 2>"$trace" &
        program=$!
        E2E_PIDS+=($program)
        wait_for 10 grep -q '^\[startup\] icon embedded ' "$trace" ||
            fail "run $run of ${programs[p]}: no icon in the tray: $(cat "$trace")"
        icon_shown || fail "run $run: the program says its icon is embedded, but the tray shows none"
        # One row per start: the launch time, then each step's time.
        row=$launched
        for step in "${steps[@]}"; do
            at=$(awk -v step="$step" '$0 ~ "^\\[startup\\] " step " [0-9]+$" {print $NF; exit}' "$trace")
            [[ -n $at ]] || fail "run $run of ${programs[p]}: the trace has no \"$step\""
            row+=" $at"
        done
        echo "$row" >>"$E2E_TMP/rows-$p"
        env -u QUILLON_STARTUP_TRACE "$QUILLON" --quit
        wait "$program" || fail "run $run of ${programs[p]}: the program exited $?"
    done
done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
step_median() { awk -v i="$2" '{printf "%.3f\n", ($(i + 1) - $i) / 1000}' "$1" | median; }
total_median() { awk -v n=$((${#steps[@]} + 1)) '{printf "%.3f\n", ($n - $1) / 1000}' "$1" | median; }
printf 'load average %s on %s cores; %s starts each, in turns\n' "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)" "$starts"
header=$(printf '  %-42s %12s' "step (median ms)" "this build")
[[ -z $reference ]] || header+=$(printf ' %12s %8s' "reference" "ratio")
echo "$header"
previous="launch"
for ((i = 0; i <= ${#steps[@]}; i++)); do
    if ((i < ${#steps[@]})); then
        label="$previous → ${steps[i]}"
        ours=$(step_median "$E2E_TMP/rows-0" $((i + 1)))
        [[ -z $reference ]] || theirs=$(step_median "$E2E_TMP/rows-1" $((i + 1)))
        previous=${steps[i]}
    else
        label="launch → icon embedded (total)"
        ours=$(total_median "$E2E_TMP/rows-0")
        [[ -z $reference ]] || theirs=$(total_median "$E2E_TMP/rows-1")
    fi
    line=$(printf '  %-42s %12.1f' "$label" "$ours")
    [[ -z $reference ]] || line+=$(printf ' %12.1f %8s' "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}')")
    echo "$line"
done
