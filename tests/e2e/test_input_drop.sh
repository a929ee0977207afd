#!/usr/bin/env bash
# Sound files dragged from another program onto a pad: the pad takes the file's sound, its copy in
# the Sounds folder is recorded in settings.json, and a later drop on the same pad replaces the copy;
# a file dropped beside the pads builds a kit instead.
source "$(dirname "$0")/lib.sh"
start_display
start_window_manager
isolate_folders

sounds=$XDG_DATA_HOME/Quillon/Sounds
settings=$XDG_DATA_HOME/Quillon/settings.json
sox -n -r 48000 -c 1 "$E2E_TMP/Snare hit.wav" synth 0.2 sine 440
sox -n -r 44100 -c 2 "$E2E_TMP/kick 2.WAV" synth 0.3 sine 60

pad_entry() { grep -o '"userSounds":{"0":{"file":"[^"]*","name":"[^"]*"' "$settings" 2>/dev/null; }
copy_of_pad0() { pad_entry | sed 's/.*"file":"\([^"]*\)".*/\1/'; }

"$QUILLON" &
program=$!
E2E_PIDS+=($program)
# No notification area here: the window shows by itself after a moment.
wait_for 8 window_visible || fail "the window did not show"
sleep 0.5
read -r wx wy _ < <(window_geometry "$(main_window_id)")
# The tall layout's pad grid starts at (12, 328); pad 0 is the 96 px pad of cell 0.
pad0_x=$((wx + 12 + 48))
pad0_y=$((wy + 328 + 48))
# Pinned (the bar's last button), the window stays up while the drag sources and the keys move the
# focus around; unpinned it would hide whenever a new drag source took the focus.
xdotool mousemove $((wx + 328 - 26)) $((wy + 658)) click 1
sleep 0.3
window_visible || fail "the window hid when pinned"

drag_source "$E2E_TMP/Snare hit.wav"
drag_to $pad0_x $pad0_y
wait_for 5 sh -c "grep -q '\"name\":\"Snare\"' '$settings'" || fail "the drop did not give pad 0 the sound: $(cat "$settings" 2>&1)"
first=$(copy_of_pad0)
[[ $first =~ ^0-[0-9A-F]{8}\.wav$ ]] || fail "the copy is named '$first'"
cmp -s "$sounds/$first" "$E2E_TMP/Snare hit.wav" || fail "the copy $first is not the dropped file"

# A second file on the same pad replaces the first, whose copy nothing refers to any more.
drag_source "$E2E_TMP/kick 2.WAV"
drag_to $pad0_x $pad0_y
wait_for 5 sh -c "grep -q '\"name\":\"Kick\"' '$settings'" || fail "the second drop did not replace the sound: $(cat "$settings")"
second=$(copy_of_pad0)
[[ $second =~ ^0-[0-9A-F]{8}\.wav$ && $second != "$first" ]] || fail "the second copy is named '$second'"
[[ -f $sounds/$second ]] || fail "the second copy is missing"
[[ ! -e $sounds/$first ]] || fail "the replaced copy $first was not deleted"
(($(ls "$sounds" | wc -l) == 1)) || fail "the Sounds folder holds $(ls "$sounds")"

# A single file's replacement is not undoable: Ctrl+Z leaves the pad's sound (undo brings back a
# dropped take or the state before a kit import, and there is neither).
xdotool windowfocus --sync "$(main_window_id)"
xdotool key ctrl+z
sleep 0.5
[[ $(copy_of_pad0) == "$second" && -f $sounds/$second ]] || fail "Ctrl+Z changed pad 0: $(cat "$settings")"

# A drop beside the pads builds a kit instead: the snare goes to the Snare pad (7), pad 0 stays.
drag_source "$E2E_TMP/Snare hit.wav"
drag_to $((wx + 100)) $((wy + 100))
wait_for 10 sh -c "grep -q '\"7\":{\"file\":\"7-' '$settings'" || fail "a drop on the display built no kit: $(cat "$settings")"
[[ $(copy_of_pad0) == "$second" ]] || fail "a drop on the display changed pad 0"
(($(grep -o '"file"' "$settings" | wc -l) == 2)) || fail "a drop on the display gave other pads a sound: $(cat "$settings")"

kill -0 $program || fail "the program ended"
"$QUILLON" --quit
wait $program || fail "the program exited with $?"
echo "drop: ok"
