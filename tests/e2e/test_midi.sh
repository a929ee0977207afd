#!/usr/bin/env bash
# MIDI controllers play the pads, through a real JACK server (jackd with its dummy driver) and a
# sender port of the test's own: a note-on plays Kick on the sink's monitor while a velocity-0
# note-on and a note-off play nothing; Snare learns a note from a right-click; a JACK server that
# stops and starts again brings the notes back without a restart; with the window hidden and a
# port connected the output stays open past its idle minute.
source "$(dirname "$0")/lib.sh"
SENDER=$QUILLON_BUILD/tools/midisend/quillon_midisend
[[ -x $SENDER ]] || fail "no $SENDER"
start_display
start_window_manager
isolate_folders
start_sound_server pads:48000:Pads

# A fixed name: a server that did not end cleanly keeps its entry in JACK's small shared registry
# until one of the same name starts again.
export JACK_DEFAULT_SERVER=quillon-e2e-midi JACK_NO_AUDIO_RESERVATION=1
start_jack() {
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >>"$E2E_TMP/jackd.log" 2>&1 &
    JACK_PID=$!
    E2E_PIDS+=($JACK_PID)
    jack_wait -w -t 10 >/dev/null 2>&1 || fail "jackd did not start: $(tail -5 "$E2E_TMP/jackd.log")"
}
stop_jack() {
    kill "$JACK_PID"
    wait "$JACK_PID" 2>/dev/null || true
}
# The sender reads its commands from a pipe that the test holds open on descriptor 7.
start_sender() {
    rm -f "$E2E_TMP/sender.in"
    mkfifo "$E2E_TMP/sender.in"
    "$SENDER" <"$E2E_TMP/sender.in" >"$E2E_TMP/sender.out" 2>&1 &
    E2E_PIDS+=($!)
    exec 7>"$E2E_TMP/sender.in"
    wait_for 5 grep -q '^ready midisend:out$' "$E2E_TMP/sender.out" || fail "the sender did not start: $(cat "$E2E_TMP/sender.out")"
}
send() { echo "$*" >&7; }
# jackd without real-time scheduling on a loaded machine can drop an event in an xrun: a note that
# played nothing is sent once more, so that only a note lost twice in a row fails a check.
record_note() {
    local seconds=$1 name=$2 peak freq
    shift 2
    read -r peak freq < <(record "$seconds" "$name" send "$@")
    if ! louder_than "$peak" 0.01; then
        echo "    $name: nothing heard, the note is sent once more" >&2
        read -r peak freq < <(record "$seconds" "$name-again" send "$@")
    fi
    echo "$peak $freq"
}

# record SECONDS NAME COMMAND...: records the monitor around the command; prints "peak frequency".
record() {
    local seconds=$1 name=$2
    shift 2
    parecord --device=pads.monitor --rate=48000 --channels=2 --format=float32le --file-format=wav \
        "$E2E_TMP/$name.wav" &
    local recorder=$!
    sleep 0.3
    "$@"
    sleep "$seconds"
    kill $recorder
    wait $recorder 2>/dev/null || true
    sox "$E2E_TMP/$name.wav" -n stat 2>&1 |
        awk '/^Maximum amplitude/ {hi=$3} /^Minimum amplitude/ {lo=-$3} /^Rough/ {f=$3}
             END {print (hi > lo ? hi : lo), f}'
}

start_jack
start_sender
"$QUILLON" 2>"$E2E_TMP/quillon.err" &
program=$!
E2E_PIDS+=($program)
wait_for 5 grep -q '^\[midi\] connected midisend:out$' "$E2E_TMP/quillon.err" ||
    fail "the sender's port was not connected: $(cat "$E2E_TMP/quillon.err")"
wait_for 3 grep -q '^\[midi\] 1 sources$' "$E2E_TMP/quillon.err" || fail "no sources line: $(cat "$E2E_TMP/quillon.err")"
# Without a notification area the window shows once by itself.
wait_for 8 window_visible || fail "the window did not show"
window=$(main_window_id)
xdotool windowfocus --sync "$window"
sleep 1

# Note 36 on channel 5 plays Kick: a loud, low sound (sox's rough frequency counts zero crossings:
# Kick stays well below 1 kHz, Snare lies above 3 kHz).
read -r peak freq < <(record_note 1.2 kick on 36 127 5)
echo "note 36: peak $peak, rough frequency $freq Hz"
louder_than "$peak" 0.3 || fail "note 36 played nothing (peak $peak): $(cat "$E2E_TMP/quillon.err")"
((freq < 1000)) || fail "note 36 did not sound like Kick ($freq Hz)"
sleep 1.5
read -r peak freq < <(record 0.8 silent sh -c 'echo "on 36 0 5" >&7; echo "off 36 5" >&7')
echo "velocity 0 and note-off: peak $peak"
louder_than "$peak" 0.001 && fail "a velocity-0 note-on or a note-off sounded (peak $peak)"

# Right-click on Snare (pad 7: the tall layout's middle pad of the bottom row), then note 36.
read -r wx wy _ < <(window_geometry "$window")
xdotool mousemove $((wx + 164)) $((wy + 584)) click 3
sleep 0.3
read -r peak freq < <(record 1.2 learned send on 36 100 1)
# A learn that took the note and played nothing fails; a note that never arrived is sent again.
if ! louder_than "$peak" 0.01 && ! grep -q '"midiLearned":{"36":7}' "$XDG_DATA_HOME/Quillon/settings.json"; then
    echo "    the learning note did not arrive: sent once more"
    read -r peak freq < <(record 1.2 learned-again send on 36 100 1)
fi
echo "learned note 36: peak $peak, rough frequency $freq Hz"
louder_than "$peak" 0.1 || fail "the learned note played nothing (peak $peak)"
((freq > 2000)) || fail "the learned note did not sound like Snare ($freq Hz)"
wait_for 2 grep -q '"midiLearned":{"36":7}' "$XDG_DATA_HOME/Quillon/settings.json" ||
    fail "settings.json: $(cat "$XDG_DATA_HOME/Quillon/settings.json")"

# The JACK server stops and starts again: the program lives on and the notes come back.
stop_jack
exec 7>&-
sleep 1.5
kill -0 $program || fail "the program died with the JACK server: $(tail -20 "$E2E_TMP/quillon.err")"
start_jack
start_sender
back=$(now_ms)
wait_for 2 sh -c "[ \$(grep -c '^\[midi\] connected midisend:out\$' '$E2E_TMP/quillon.err') -ge 2 ]" ||
    fail "the sender was not connected again: $(cat "$E2E_TMP/quillon.err")"
echo "connected again $(($(now_ms) - back)) ms after the new sender's port appeared"
read -r peak freq < <(record_note 1.2 again on 36 127 5)
echo "after the restart: peak $peak, rough frequency $freq Hz"
louder_than "$peak" 0.1 || fail "no sound after the JACK restart (peak $peak)"
kill -0 $program || fail "the program died"

# Another window takes the focus, which hides ours; with a port connected the output stays open
# past the idle minute.
/usr/bin/python3 -c '
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, GLib
w = Gtk.Window(title="other")
w.show_all(); w.present()
GLib.timeout_add(1500, Gtk.main_quit)
Gtk.main()'
! window_visible || fail "the window did not hide"
quillon_streams() { pactl list sink-inputs | grep -c 'application.name = "Quillon"' || true; }
(($(quillon_streams) >= 1)) || fail "the output is not open"
sleep 63
(($(quillon_streams) >= 1)) || fail "the output closed with a MIDI port connected"
# Only the program's own lines: nothing from the MIDI libraries, whatever the JACK server did.
grep -E -v '^(\[[a-z-]+\] |Quillon: )' "$E2E_TMP/quillon.err" | grep -q . &&
    fail "the program printed more than its own lines: $(cat "$E2E_TMP/quillon.err")"
echo "midi: ok"
