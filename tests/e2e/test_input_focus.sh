#!/usr/bin/env bash
# Input state across hiding: Ctrl held while Ctrl+W hides the window and released while it is
# hidden does not turn the next click on a pad into MIDI learn: the click plays the pad and the
# settings stay as they were. A key released while the window is hidden plays on its next press.
source "$(dirname "$0")/lib.sh"
start_display
start_window_manager
isolate_folders
start_sound_server pads:48000:Pads


# A second start shows the running one's window; then it gets the keyboard.
show_window() {
    "$QUILLON" || fail "the second start exited $?"
    wait_for 5 window_visible || fail "the window did not show again"
    xdotool windowfocus --sync "$(main_window_id)"
    sleep 0.5
}

"$QUILLON" 2>"$E2E_TMP/quillon.err" &
E2E_PIDS+=($!)
wait_for 8 window_visible || fail "the window did not show"
window=$(main_window_id)
xdotool windowfocus --sync "$window"
sleep 0.5
read -r wx wy _ < <(window_geometry "$window")
# The face of pad 0 (the tall layout's pad grid starts at 12, 328; pads are 96 px).
pad_x=$((wx + 12 + 48))
pad_y=$((wy + 328 + 48))
# The first hit opens the output, and a save writes the settings file to compare against.
xdotool key c
sleep 1.5
xdotool mousemove $((wx + 5)) $((wy + 5))
saved=$E2E_TMP/settings-before.json

# Ctrl goes down, W hides the window, Ctrl comes up while it is hidden.
xdotool keydown ctrl key w
wait_for 3 sh -c '! xdotool search --onlyvisible --name "^Quillon$" >/dev/null' || true
sleep 0.3
window_visible && fail "Ctrl+W did not hide the window"
xdotool keyup ctrl
sleep 0.3
[[ -f $XDG_DATA_HOME/Quillon/settings.json ]] && cp "$XDG_DATA_HOME/Quillon/settings.json" "$saved"
show_window
click_pad() { xdotool mousemove "$pad_x" "$pad_y" click 1; }
peak=$(record 1.0 click click_pad)
echo "click on pad 0 after Ctrl was released while hidden: peak $peak"
louder_than "$peak" 0.05 || fail "the click played nothing (peak $peak): learn mode?"
# Had the click started MIDI learn, the next letter would now be that pad's key.
xdotool key p
sleep 0.5
if [[ -f $saved ]]; then
    cmp -s "$saved" "$XDG_DATA_HOME/Quillon/settings.json" || fail "the settings changed: $(cat "$XDG_DATA_HOME/Quillon/settings.json")"
else
    [[ ! -f $XDG_DATA_HOME/Quillon/settings.json ]] || fail "the settings were written: $(cat "$XDG_DATA_HOME/Quillon/settings.json")"
fi
sleep 2.5 # the 808's tail

# Q goes down and plays, Ctrl+W hides the window, Q comes up while it is hidden.
xdotool keydown q
sleep 0.2
xdotool key ctrl+w
sleep 0.5
window_visible && fail "Ctrl+W did not hide the window"
xdotool keyup q
sleep 2.5
show_window
peak=$(record 1.0 again xdotool key q)
echo "Q after it was released while hidden: peak $peak"
louder_than "$peak" 0.05 || fail "Q played nothing after its release while hidden (peak $peak)"
xdotool key ctrl+q
echo "input across hiding: ok"
