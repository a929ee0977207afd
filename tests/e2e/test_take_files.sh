#!/usr/bin/env bash
# A recorded take leaves the program: the Audio button's save dialog (the default name, the filter,
# the extension added, an existing file not replaced unasked, a read-only folder told and its file
# kept, its box's text read over the accessibility bus), and the MIDI button dragged 3 px onto a
# GTK drop target, which receives one file that mido reads; 2 px starts no drag.
if [[ -z ${QUILLON_E2E_SESSION_BUS:-} ]]; then
    export QUILLON_E2E_SESSION_BUS=1
    exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
# The box's text is read through the accessibility bridge.
unset NO_AT_BRIDGE
tools=$(realpath "$(dirname "$0")/tools")
start_display
start_window_manager
isolate_folders
export XDG_CACHE_HOME=$E2E_TMP/cache
# The accessibility bus that the session starts on demand keeps its socket in this test's runtime
# folder, not in one shared with every other session of the user.
dbus-update-activation-environment HOME XDG_RUNTIME_DIR DISPLAY
start_sound_server takes:48000:Takes

out=$E2E_TMP/out
mkdir -p "$out/locked"
printf 'old take' >"$out/locked/keep.wav"

# The read-only folder: for the superuser, whom permissions do not stop, a read-only bind mount
# seen only by the program.
launch=("$QUILLON")
if (($(id -u) == 0)); then
    launch=(unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$2"' sh "$out/locked" "$QUILLON")
else
    chmod 555 "$out/locked"
fi
(cd "$out" && exec "${launch[@]}") 2>"$E2E_TMP/quillon.err" &
program=$!
E2E_PIDS+=($program)
wait_for 8 window_visible || fail "the window did not show: $(cat "$E2E_TMP/quillon.err")"
window=$(main_window_id)
xdotool windowfocus --sync "$window"
sleep 0.5
read -r wx wy _ < <(window_geometry "$window")
bar_y=$((wy + 658))

# One bar: the record button, four count-in beats at 120 BPM, hits on Rim (D), record again.
xdotool key c
sleep 1
xdotool mousemove $((wx + 26)) $bar_y click 1
sleep 2.6
for _ in 1 2 3; do
    xdotool key d
    sleep 0.25
done
xdotool mousemove $((wx + 26)) $bar_y click 1
sleep 0.5
audio_x=$((wx + 100))
midi_x=$((wx + 158))

# The save dialog (a visible window far wider than the main window) shows and has the focus.
dialog_shown() {
    local id active
    active=$(xdotool getactivewindow 2>/dev/null) || return 1
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        [[ $id == "$active" ]] || continue
        (($(xwininfo -id "$id" | awk '/Width:/ {print $2}') > 600)) && return 0
    done
    return 1
}
click_audio_and_wait_for_dialog() {
    xdotool mousemove $audio_x $bar_y click 1
    wait_for 5 dialog_shown || fail "no save dialog opened: $(tail -5 "$E2E_TMP/quillon.err")"
    sleep 0.3
}
# A box of the program's own (titled "Quillon", far smaller than the main window) is showing.
question_shown() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Quillon$' 2>/dev/null); do
        [[ $id == "$window" ]] && continue
        (($(xwininfo -id "$id" | awk '/Height:/ {print $2}') < 300)) && return 0
    done
    return 1
}
wait_dialog_closed() {
    wait_for 5 sh -c "[ \"\$(xdotool getactivewindow)\" = $window ]" || xdotool windowfocus --sync "$window" 2>/dev/null || true
    sleep 0.2
}

# 1. The dialog's own name, accepted as it is: "my beat", saved with the extension in the folder
# the dialog starts in.
click_audio_and_wait_for_dialog
xdotool key Return
wait_for 5 test -s "$out/my beat.wav" || fail "Return in the dialog saved no \"my beat.wav\": $(ls "$out")"
wait_dialog_closed
window_visible || fail "the window hid after the dialog closed"

# 2. A typed name without the extension gets it; the file holds the take.
click_audio_and_wait_for_dialog
xdotool key ctrl+a
xdotool type --delay 20 "$out/song"
xdotool key Return
wait_for 5 test -s "$out/song.wav" || fail "the typed name was not saved as song.wav: $(ls "$out")"
wait_dialog_closed
/usr/bin/python3 - "$out/song.wav" <<'PY' || fail "song.wav does not hold the take"
import sys, wave, struct
w = wave.open(sys.argv[1])
frames = w.getnframes()
data = w.readframes(frames)
samples = struct.unpack("<%dh" % (len(data) // 2), data)
peak = max(abs(s) for s in samples)
print("song.wav:", w.getnchannels(), "channels", w.getsampwidth() * 8, "bit", w.getframerate(), "Hz", frames, "frames, peak", peak)
assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, 44100)
assert frames >= 44100 * 3 and frames % 1 == 0
assert peak > 1000
PY

# 3. The same name again: the file with the extension exists, so the program asks; Return keeps
# the old file (Cancel is the default). Delete drops the dialog's own completion of the name.
printf 'old song' >"$out/song.wav"
click_audio_and_wait_for_dialog
xdotool key ctrl+a
xdotool type --delay 20 "$out/song"
sleep 0.5
xdotool key Delete
sleep 0.2
xdotool key Return
wait_for 5 question_shown || fail "no question before replacing song.wav"
sleep 0.3
xdotool key Return
sleep 0.5
[[ $(cat "$out/song.wav") == "old song" ]] || fail "song.wav was replaced unasked"

# 4. A read-only folder: the dialog's own overwrite question is answered Replace, the copy fails,
# the "Couldn't save" box tells why, and the old file stays.
click_audio_and_wait_for_dialog
xdotool key ctrl+a
xdotool type --delay 20 "$out/locked/keep.wav"
xdotool key Return
sleep 0.7
xdotool key alt+r
wait_for 5 xdotool search --onlyvisible --name "^Couldn't save$" || fail "no \"Couldn't save\" box: $(tail -5 "$E2E_TMP/quillon.err")"
reason='(Read-only file system|Permission denied)'
grep -E "\[save\] $out/locked/keep.wav: $reason" "$E2E_TMP/quillon.err" || fail "no [save] log line with the reason"
# The box names the take and gives the reason.
box_text() { /usr/bin/python3 "$tools/atspi_dialog.py" text; }
wait_for 5 box_text >/dev/null || fail "no box over the accessibility bus"
text=$(box_text)
echo "box: $text"
grep -qxE "my beat wasn't saved: $reason" <<<"$text" || fail "the box says \"$text\", not that my beat wasn't saved and why"
xdotool key Return
sleep 0.5
[[ $(cat "$out/locked/keep.wav") == "old take" ]] || fail "the file in the read-only folder changed"
echo "save dialog: ok"

# A small GTK window that takes file drops (text/uri-list) and writes each drop's URIs as a line.
drops=$E2E_TMP/drops.txt
: >"$drops"
/usr/bin/python3 - "$drops" <<'PY' 2>"$E2E_TMP/target.err" &
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
out = sys.argv[1]
window = Gtk.Window(title="drop target")
window.set_default_size(200, 200)
window.move(900, 200)
def received(widget, context, x, y, data, info, time):
    with open(out, "a") as f:
        f.write(" ".join(data.get_uris()) + "\n")
    Gtk.drag_finish(context, True, False, time)
window.drag_dest_set(Gtk.DestDefaults.ALL, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
window.connect("drag-data-received", received)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
PY
E2E_PIDS+=($!)
wait_for 5 xdotool search --onlyvisible --name '^drop target$' || fail "the drop target did not show"
target=$(xdotool search --onlyvisible --name '^drop target$' | head -n1)
read -r tx ty < <(xwininfo -id "$target" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x + 100, y + 100}')
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.3

# 2 px with the MIDI button held: no drag. Letting go there is a click, whose dialog is cancelled.
takes_before=$(find "$XDG_CACHE_HOME/Quillon/Quillon Takes" -name 'my beat.mid' | wc -l)
xdotool mousemove $midi_x $bar_y mousedown 1
sleep 0.2
xdotool mousemove $((midi_x + 2)) $bar_y
sleep 0.5
(($(find "$XDG_CACHE_HOME/Quillon/Quillon Takes" -name 'my beat.mid' | wc -l) == takes_before)) ||
    fail "2 px made a MIDI file for a drag"
xdotool mouseup 1
wait_for 5 dialog_shown || fail "letting go after 2 px opened no save dialog"
sleep 0.5
xdotool key Escape
wait_dialog_closed
[[ -s $drops ]] && fail "2 px delivered a drop: $(cat "$drops")"

# 3 px: the drag starts; carried onto the target and let go, it delivers the one file.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool mousemove $midi_x $bar_y mousedown 1
sleep 0.2
xdotool mousemove $((midi_x + 3)) $bar_y
sleep 0.5
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((midi_x + 3 + (tx - midi_x - 3) * step / 8)) $((bar_y + (ty - bar_y) * step / 8))
    sleep 0.1
done
sleep 0.3
xdotool mouseup 1
wait_for 5 test -s "$drops" || fail "the drop target received nothing: $(tail -5 "$E2E_TMP/quillon.err")"
sleep 0.5
(($(wc -l <"$drops") == 1)) || fail "more than one drop: $(cat "$drops")"
read -ra uris <"$drops"
((${#uris[@]} == 1)) || fail "the drop holds ${#uris[@]} URIs: ${uris[*]}"
/usr/bin/python3 - "${uris[0]}" "$XDG_CACHE_HOME" <<'PY' || fail "the dropped file is not a take's MIDI file: ${uris[0]}"
import sys, urllib.parse, urllib.request, mido
uri, cache = sys.argv[1], sys.argv[2]
assert uri.startswith("file://"), uri
path = urllib.request.url2pathname(urllib.parse.urlparse(uri).path)
assert path.startswith(cache + "/Quillon/Quillon Takes/") and path.endswith("/my beat.mid"), path
f = mido.MidiFile(path)
notes = [m for m in f.tracks[0] if m.type == "note_on"]
print("dropped:", path, "type", f.type, "ticks", f.ticks_per_beat, "notes", [(m.note, m.channel) for m in notes])
assert f.type == 0 and f.ticks_per_beat == 480 and len(notes) == 3
assert all(m.note == 37 and m.channel == 9 for m in notes)
PY
window_visible || fail "the window hid after the drag"

xdotool key ctrl+q
status=0
wait $program || status=$?
((status == 0)) || fail "Ctrl+Q ended the program with $status"
echo "take files: ok"
