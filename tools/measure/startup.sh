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
        # One row per step of this start, in the order the program passed them: the step, the one
        # before it ("launch" for the first) and the milliseconds between; then the whole.
        awk -v launched="$launched" '
            /^\[startup\] .* [0-9]+$/ {
                at = $NF; step = $0; sub(/^\[startup\] /, "", step); sub(/ [0-9]+$/, "", step)
                if (!(step in seen)) {
                    seen[step] = 1
                    printf "%s\t%s\t%.3f\n", step, previous == "" ? "launch" : previous, (at - (previous == "" ? launched : last)) / 1000
                    previous = step; last = at
                }
                if (step == "icon embedded") { printf "total\tlaunch\t%.3f\n", (at - launched) / 1000; exit }
            }' "$trace" >>"$E2E_TMP/rows-$p"
        env -u QUILLON_STARTUP_TRACE "$QUILLON" --quit
        wait "$program" || fail "run $run of ${programs[p]}: the program exited $?"
    done
done

median() { sort -n | awk '{v[NR] = $1} END {if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# The steps of a program's starts in the order of its first start, with the step before each.
steps_of() { awk -F'\t' '$1 != "total" && !($1 in seen) {seen[$1] = 1; print $1 "\t" $2} $1 == "total" {exit}' "$1"; }
step_median() { awk -F'\t' -v step="$2" '$1 == step {print $3}' "$1" | median; }
printf 'load average %s on %s cores; %s starts each, in turns\n' "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)" "$starts"
header=$(printf '  %-42s %12s' "step (median ms since the step before)" "this build")
[[ -z $reference ]] || header+=$(printf ' %12s %8s' "reference" "ratio")
echo "$header"
# This build's steps, then those only the reference passes. A step whose step before differs in the
# reference is marked, and the reference's step before it is told below the table.
{
    steps_of "$E2E_TMP/rows-0"
    [[ -z $reference ]] || steps_of "$E2E_TMP/rows-1" | awk -F'\t' 'NR == FNR {ours[$1] = 1; next} !($1 in ours)' <(steps_of "$E2E_TMP/rows-0") -
    printf 'total\tlaunch\n'
} >"$E2E_TMP/steps"
notes=()
while IFS=$'\t' read -r step previous; do
    label="$previous → $step"
    [[ $step != total ]] || label="launch → icon embedded (total)"
    ours=$(step_median "$E2E_TMP/rows-0" "$step")
    line=$(printf '  %-42s %12s' "$label" "$([[ -n $ours ]] && printf '%.1f' "$ours" || echo -)")
    if [[ -n $reference ]]; then
        theirs=$(step_median "$E2E_TMP/rows-1" "$step")
        theirs_before=$(steps_of "$E2E_TMP/rows-1" | awk -F'\t' -v step="$step" '$1 == step {print $2}')
        mark=""
        if [[ -n $theirs && $step != total && $theirs_before != "$previous" ]]; then
            mark="*"
            notes+=("  * reference: $theirs_before → $step")
        fi
        ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN {if (a != "" && b > 0) printf "%.2f", a / b; else print "-"}')
        line+=$(printf ' %12s %8s' "$([[ -n $theirs ]] && printf '%.1f%s' "$theirs" "$mark" || echo -)" "$ratio")
    fi
    echo "$line"
done <"$E2E_TMP/steps"
for note in "${notes[@]}"; do
    echo "$note"
done
