# Shared by the end-to-end tests: a private desktop for one test (display, folders), started
# processes cleaned up at exit, and small assertion helpers.
set -euo pipefail

E2E_TMP=$(mktemp -d /tmp/quillon-e2e.XXXXXX)
E2E_PIDS=()
QUILLON=${QUILLON_BUILD:?}/quillon
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1

e2e_cleanup() {
    for pid in "${E2E_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Starts Xvfb on a free display and exports DISPLAY.
start_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$E2E_TMP/display" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    for _ in $(seq 100); do
        [[ -s $E2E_TMP/display ]] && break
        sleep 0.05
    done
    [[ -s $E2E_TMP/display ]] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$E2E_TMP/display")"
    xdotool mousemove 0 0
}

# Starts a window manager (openbox) on the display, so that windows get and lose the keyboard
# focus as on a desktop.
start_window_manager() {
    HOME=$E2E_TMP openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_for 20 xprop -root _NET_SUPPORTING_WM_CHECK || fail "openbox did not start: $(tail -3 "$E2E_TMP/openbox.log")"
    wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
}

# Gives the program a home, data, runtime and temporary folder of this test's own.
isolate_folders() {
    export HOME=$E2E_TMP/home XDG_DATA_HOME=$E2E_TMP/data XDG_RUNTIME_DIR=$E2E_TMP/run TMPDIR=$E2E_TMP/tmp
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_for SECONDS COMMAND...: runs the command every 50 ms until it succeeds.
wait_for() {
    local limit=$1
    shift
    local end=$(($(now_ms) + limit * 1000))
    while (($(now_ms) < end)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}

# start_sound_server NAME:RATE:DESCRIPTION...: a private PulseAudio (user mode, also as root) with
# one null sink per argument, the first one the default, and a low-latency keep-alive stream on each
# (without it a new stream stalls at its start). No other sound server or device may answer.
# SOUND_SERVER_PIDS holds the server's and the streams' processes.
start_sound_server() {
    unset PULSE_SINK
    export PULSE_RUNTIME_PATH=$E2E_TMP/pulse PULSE_STATE_PATH=$E2E_TMP/pulse-state
    export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
    : >"$E2E_TMP/alsa.conf"
    export ALSA_CONFIG_PATH=$E2E_TMP/alsa.conf JACK_DEFAULT_SERVER=quillon-e2e-none
    mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
    chmod 700 "$PULSE_RUNTIME_PATH"
    local loads=(--load="module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native")
    local sink name rate description
    for sink in "$@"; do
        IFS=: read -r name rate description <<<"$sink"
        loads+=(--load="module-null-sink sink_name=$name rate=$rate sink_properties=device.description=$description")
    done
    # PULSE_EXTRA_ARGS: more options for the server (a log level, for the measurements).
    # shellcheck disable=SC2086
    pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit -n --use-pid-file=no ${PULSE_EXTRA_ARGS:-} \
        "${loads[@]}" >"$E2E_TMP/pulseaudio.log" 2>&1 &
    SOUND_SERVER_PIDS=($!)
    E2E_PIDS+=($!)
    wait_for 10 pactl info || fail "PulseAudio did not start: $(tail -5 "$E2E_TMP/pulseaudio.log")"
    pactl set-default-sink "${1%%:*}"
    for sink in "$@"; do
        pacat --device="${sink%%:*}" --latency-msec=5 --raw /dev/zero &
        SOUND_SERVER_PIDS+=($!)
        E2E_PIDS+=($!)
    done
    local streams=$#
    wait_for 5 sh -c "[ \$(pactl list short sink-inputs | wc -l) -ge $streams ]" || fail "the keep-alive streams did not start"
    sleep 1
}

# Starts trayer, an XEmbed notification area, at the bottom right of the screen.
start_tray() {
    trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true --SetPartialStrut true >"$E2E_TMP/trayer.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_for 10 xdotool search --class trayer || fail "trayer did not start"
}

# The program's visible windows are named Quillon: the main window is wider than 100 px, the tray
# icon is not. quillon_window main|icon prints the id of the first one of that kind.
quillon_window() {
    local id width
    for id in $(xdotool search --onlyvisible --name '^Quillon$' 2>/dev/null); do
        width=$(xwininfo -id "$id" | awk '/Width:/ {print $2}')
        if { [[ $1 == main ]] && ((width > 100)); } || { [[ $1 == icon ]] && ((width <= 100)); }; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
main_window_id() { quillon_window main; }
icon_id() { quillon_window icon; }

# window_geometry ID: the window's "x y width height" on the screen.
window_geometry() {
    xwininfo -id "$1" |
        awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

window_visible() { main_window_id >/dev/null; }

# record SECONDS NAME COMMAND...: records the monitor of the sink RECORD_SINK (default "pads") while
# the command runs and for the given time after it; prints the recording's peak level.
record() {
    local seconds=$1 name=$2
    shift 2
    parecord --device="${RECORD_SINK:-pads}.monitor" --rate=48000 --channels=2 --format=float32le --file-format=wav \
        "$E2E_TMP/$name.wav" &
    local recorder=$!
    sleep 0.3
    "$@"
    sleep "$seconds"
    kill $recorder
    wait $recorder 2>/dev/null || true
    sox "$E2E_TMP/$name.wav" -n stat 2>&1 |
        awk '/^Maximum amplitude/ {hi=$3} /^Minimum amplitude/ {lo=-$3} END {print (hi > lo ? hi : lo)}'
}

# louder_than PEAK LEVEL: true when the peak is above the level.
louder_than() { awk -v p="$1" -v l="$2" 'BEGIN {exit !(p > l)}'; }

# drag_source PATH: a small GTK program whose label is a drag source of one path, as a file manager's icon is.
drag_source() {
    # The last drag's source may still be closing; the next drag must start from the new one.
    wait_for 5 sh -c '! xdotool search --onlyvisible --name "^drag source$"' || fail "the last drag source stays"
    /usr/bin/python3 - "$1" <<'PY' &
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk, GLib
uri = GLib.filename_to_uri(sys.argv[1], None)
window = Gtk.Window(title="drag source")
window.set_default_size(140, 100)
window.move(1000, 60)
# The main window hides when it loses the focus; a source that never takes it leaves it shown.
window.set_accept_focus(False)
window.set_focus_on_map(False)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                    Gdk.DragAction.COPY)
box.connect("drag-data-get", lambda w, context, data, info, time: data.set_uris([uri]))
box.connect("drag-end", lambda *args: Gtk.main_quit())
window.show_all()
GLib.timeout_add(20000, Gtk.main_quit)
Gtk.main()
PY
    E2E_PIDS+=($!)
    wait_for 10 xdotool search --onlyvisible --name '^drag source$' || fail "the drag source did not show"
    sleep 0.3
}

# drag_to X Y: drags from the source's middle to the screen point in small steps.
drag_to() {
    local source
    source=$(xdotool search --onlyvisible --name '^drag source$' | head -n1)
    read -r sx sy sw sh < <(window_geometry "$source")
    xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2))
    sleep 0.2
    xdotool mousedown 1
    local i
    for i in $(seq 1 20); do
        xdotool mousemove $((sx + sw / 2 + ($1 - sx - sw / 2) * i / 20)) $((sy + sh / 2 + ($2 - sy - sh / 2) * i / 20))
        sleep 0.03
    done
    sleep 0.3
    xdotool mouseup 1
}
