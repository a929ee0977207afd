#!/usr/bin/env bash
# A folder of sounds with names that say nothing, dragged from another program onto the window:
# each sound is sorted into a pad kind by measuring it and lands on that kind's pad, settings.json
# records the copies, and Ctrl+Z brings back the kit from before the drop.
source "$(dirname "$0")/lib.sh"
start_display
start_window_manager
isolate_folders

sounds=$XDG_DATA_HOME/Quillon/Sounds
settings=$XDG_DATA_HOME/Quillon/settings.json
drop=$E2E_TMP/drop
mkdir -p "$drop"
synth() { sox -r 44100 -c 1 -n "$drop/$1" synth "${@:2}" vol 0.7; }
synth "sample 1.wav" 0.4 sine 60     # low-heavy, short: Kick (pad 6)
synth "sample 2.wav" 1.0 sine 50     # low-heavy, long: 808 (pad 0)
synth "sample 3.wav" 0.15 whitenoise # busy, short: Hat (pad 3)
synth "sample 4.wav" 0.6 whitenoise  # busy, middling: Open hat (pad 4)
synth "sample 5.wav" 2.0 whitenoise  # busy, long: Crash (pad 2)
synth "sample 6.wav" 0.3 sine 2000   # about 4000 crossings a second: Snare (pad 7)
synth "sample 7.wav" 0.2 sine 500    # few crossings, short: Rim (pad 5)
synth "sample 8.wav" 1.0 sine 500    # few crossings, long: dropped
synth "sample 9.wav" 5.0 whitenoise  # longer than 4 s with no name: dropped
sox -r 44100 -c 1 -n "$E2E_TMP/zap.wav" synth 0.2 square 300



# The user sounds of settings.json, one "pad file name note" line per pad.
user_sounds() {
    /usr/bin/python3 -c '
import json, sys
for pad, sound in sorted((json.load(open(sys.argv[1])).get("userSounds") or {}).items()):
    print(pad, sound["file"], sound["name"].replace(" ", "_"), sound["note"])
' "$settings" 2>/dev/null
}

"$QUILLON" &
program=$!
E2E_PIDS+=($program)
wait_for 8 window_visible || fail "the window did not show"
sleep 0.5
read -r wx wy _ < <(window_geometry "$(main_window_id)")
# The tall layout's pad grid starts at (12, 328): 96 px pads 8 px apart, three to a row.
pad_x() { echo $((wx + 12 + ($1 % 3) * 104 + 48)); }
pad_y() { echo $((wy + 328 + ($1 / 3) * 104 + 48)); }

# Before the kit: pad 1 has a sound of its own.
drag_source "$E2E_TMP/zap.wav"
drag_to "$(pad_x 1)" "$(pad_y 1)"
wait_for 5 sh -c "grep -q '\"name\":\"zap\"' '$settings'" || fail "pad 1 did not take zap.wav: $(cat "$settings" 2>&1)"
before=$(user_sounds)

# The folder dropped on a pad builds a kit.
drag_source "$drop"
drag_to "$(pad_x 4)" "$(pad_y 4)"
wait_for 15 sh -c "[ \$(grep -o '\"file\"' '$settings' | wc -l) -ge 8 ]" || fail "the kit did not arrive: $(cat "$settings")"
expected="0 808 35 sample_2
1 zap None zap.wav
2 Crash 49 sample_5
3 Hat 42 sample_3
4 Open_hat 46 sample_4
5 Rim 37 sample_7
6 Kick 36 sample_1
7 Snare 38 sample_6"
got=""
while read -r pad file name note; do
    [[ -f $sounds/$file ]] || fail "pad $pad's copy $file is missing"
    if [[ $name == zap ]]; then
        got+="$pad zap $note zap.wav"$'\n'
        continue
    fi
    [[ $file =~ ^$pad-[0-9A-F]{8}\.wav$ ]] || fail "pad $pad's copy is named $file"
    source_file=""
    for candidate in "$drop"/*.wav; do
        cmp -s "$candidate" "$sounds/$file" && source_file=$(basename "$candidate" .wav)
    done
    got+="$pad $name $note ${source_file// /_}"$'\n'
done < <(user_sounds)
[[ ${got%$'\n'} == "$expected" ]] || fail "the kit is
$got
expected
$expected"

# Ctrl+Z puts back the kit from before the drop and deletes the import's copies.
xdotool windowfocus --sync "$(main_window_id)"
xdotool key ctrl+z
wait_for 5 sh -c "[ \$(grep -o '\"file\"' '$settings' | wc -l) -eq 1 ]" || fail "Ctrl+Z did not undo the kit: $(cat "$settings")"
[[ $(user_sounds) == "$before" ]] || fail "Ctrl+Z left $(user_sounds), not $before"
(($(ls "$sounds" | wc -l) == 1)) || fail "the Sounds folder still holds $(ls "$sounds")"

kill -0 $program || fail "the program ended"
"$QUILLON" --quit
wait $program || fail "the program exited with $?"
echo "kit drop: ok"
