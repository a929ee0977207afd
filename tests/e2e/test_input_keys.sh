#!/usr/bin/env bash
# Playing from the keyboard with a real sound server: Q plays the pad of cell 0, which the next frame
# shows pressed; a key no cell has plays nothing; Space plays a ready take; Ctrl+Q quits with 0.
source "$(dirname "$0")/lib.sh"
start_display
start_window_manager
isolate_folders

start_sound_server pads:48000:Pads


# One pixel of the screen as "r g b", read the moment after the key went down and up again.
peek_after_key() {
    /usr/bin/python3 - "$@" <<'PY'
import subprocess, sys, time, gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
key, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
root = Gdk.get_default_root_window()
if key != "-":
    subprocess.run(["xdotool", "key", key], check=True)
    time.sleep(0.04)
pixels = Gdk.pixbuf_get_from_window(root, x, y, 1, 1).get_pixels()
print(pixels[0], pixels[1], pixels[2])
PY
}
differs() {
    local a b
    read -ra a <<<"$1"
    read -ra b <<<"$2"
    local d=$(((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 + (a[2] - b[2]) ** 2))
    ((d > 100))
}

"$QUILLON" 2>"$E2E_TMP/quillon.err" &
program=$!
E2E_PIDS+=($program)
wait_for 8 window_visible || fail "the window did not show"
window=$(main_window_id)
xdotool windowfocus --sync "$window"
sleep 0.5
read -r wx wy _ < <(window_geometry "$window")
# A spot on the face of pad 0 (the tall layout's pad grid starts at 12, 328; pads are 96 px).
spot_x=$((wx + 12 + 14))
spot_y=$((wy + 328 + 48))

# The first hit opens the output, which keeps the program busy for a moment; the second one is
# the one looked at.
xdotool key c
sleep 1.5
resting=$(peek_after_key - $spot_x $spot_y)
press_q() { peek_after_key q $spot_x $spot_y >"$E2E_TMP/pressed"; }
peak=$(record 0.7 q press_q)
pressed=$(cat "$E2E_TMP/pressed")
echo "pad 0 at rest: $resting, just after Q: $pressed; monitor peak $peak"
louder_than "$peak" 0.05 || fail "Q played nothing (peak $peak): $(cat "$E2E_TMP/quillon.err")"
differs "$resting" "$pressed" || fail "the frame after Q does not show pad 0 pressed"
sleep 0.5
again=$(peek_after_key - $spot_x $spot_y)
differs "$resting" "$again" && fail "pad 0 still looks pressed: $again"

sleep 2.5 # the 808's tail
peak=$(record 0.7 p xdotool key p)
echo "monitor peak after P: $peak"
louder_than "$peak" 0.0001 && fail "P, which no cell has, played something (peak $peak)"

# A take: the record button, four count-in beats at 120 bpm, a few hits on Rim (D), record again.
xdotool mousemove $((wx + 26)) $((wy + 658)) click 1
sleep 2.6
for _ in 1 2 3; do
    xdotool key d
    sleep 0.25
done
xdotool mousemove $((wx + 26)) $((wy + 658)) click 1
sleep 0.5
peak=$(record 0.5 silence true)
louder_than "$peak" 0.0001 && fail "something plays before Space (peak $peak)"
peak=$(record 2.5 take xdotool key space)
echo "monitor peak while the take plays: $peak"
louder_than "$peak" 0.05 || fail "Space did not play the ready take (peak $peak)"
xdotool key space

xdotool key ctrl+q
status=0
wait $program || status=$?
((status == 0)) || fail "Ctrl+Q ended the program with $status"
echo "keys: ok"
