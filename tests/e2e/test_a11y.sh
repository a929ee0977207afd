#!/usr/bin/env bash
# A screen reader's view of the main window, read over AT-SPI as Orca reads it: the application, its
# window and every control with its name, role and place on screen; clicks, steps, values and the
# focus done through the reader change the program as the pointer would, and the focus is drawn.
# A second run, on a desktop and session bus of its own, starts the program at window scale 2 and
# reads the same controls' places in device pixels.
if [[ -z ${QUILLON_E2E_SESSION_BUS:-} ]]; then
    export QUILLON_E2E_SESSION_BUS=1
    # The accessibility bus that the session bus starts puts its socket in the session bus's
    # runtime folder: one of this test's own, so that no other session's bus (on a display of the
    # same number, or one still ending) can take its place. The test itself runs without it.
    runtime=$(mktemp -d)
    # Where the first run leaves the tempo button's right edge as it read it off the screen.
    export QUILLON_A11Y_TEMPO_FILE=$runtime/tempo_right
    trap 'rm -rf "$runtime"' EXIT
    XDG_RUNTIME_DIR=$runtime dbus-run-session -- env -u XDG_RUNTIME_DIR bash "$0" "$@" || exit
    XDG_RUNTIME_DIR=$runtime QUILLON_A11Y_SCALE=2 dbus-run-session -- env -u XDG_RUNTIME_DIR bash "$0" "$@"
    exit
fi
source "$(dirname "$0")/lib.sh"
# The accessibility bridge is what is under test here.
unset NO_AT_BRIDGE
start_display
start_window_manager
isolate_folders
settings=$XDG_DATA_HOME/Quillon/settings.json
mkdir -p "$(dirname "$settings")"
echo '{"bpm": 200}' >"$settings"

# The reader: READER X Y WIDTH SETTINGS TMP [TEMPO_RIGHT], with the main window's place and inner
# width in device pixels. Given the tempo button's right edge as the first run read it (at a
# window scale other than 1), it checks the controls' places only.
reader=$E2E_TMP/reader.py
cat >"$reader" <<'EOF'
import json, os, subprocess, sys, time
import pyatspi

win_x, win_y, win_w, settings, tmp = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
scaled = len(sys.argv) > 6

def fail(message):
    print("FAILED:", message, file=sys.stderr)
    sys.exit(1)

def eventually(check, what, seconds=3):
    end = time.time() + seconds
    while time.time() < end:
        if check():
            return
        time.sleep(0.05)
    fail(what)

def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name == "Quillon":
            return child
    return None

eventually(lambda: application() is not None, "no application named Quillon on the accessibility bus", 10)
app = application()
windows = [w for w in app if w.name == "Quillon"]
if len(windows) != 1:
    fail("the application has %d windows named Quillon" % len(windows))
window = windows[0]

def controls():
    return {c.name: c for c in window}

def node(name):
    eventually(lambda: name in controls(), "no control named %r among %r" % (name, list(controls())))
    return controls()[name]

def screen_row(x0, x1, y):
    """The red levels of the screen's pixels x0..x1-1 on row y."""
    shot = os.path.join(tmp, "row.png")
    subprocess.run(["import", "-window", "root", shot], check=True)
    text = subprocess.run(["convert", shot, "-crop", "%dx1+%d+%d" % (x1 - x0, x0, y), "+repage",
                           "-depth", "8", "txt:-"], check=True, capture_output=True, text=True).stdout
    levels = {}
    for line in text.splitlines():
        if not line.startswith("#"):
            at, colour = line.split(":", 1)
            levels[int(at.split(",")[0])] = int(colour.strip().lstrip("(").split(",")[0])
    return [levels[i] for i in range(x1 - x0)]

# Device pixels per layout pixel: the window's scale times the zoom the window was fitted to the
# screen with, which moves in sixteenths.
factor = round(win_w / 328 * 16) / 16
if scaled != (factor != 1):
    fail("the window is %d pixels wide" % win_w)

# The tempo button's width follows its text: its right edge is read off the screen (at scale 1),
# on the button's middle row, where its face (level 34) meets the bar's background (22) before
# the Volume button. The last face pixel counts by how much of it the face covers.
if scaled:
    tempo_right = float(sys.argv[6])
else:
    greys = screen_row(win_x + 46, win_x + 254, win_y + 658)
    end = len(greys)
    while end > 0 and greys[end - 1] == 22:
        end -= 1
    if end == 0 or not 22 < greys[end - 1] <= 34:
        fail("the tempo button's face is not where it is drawn: %r" % greys)
    tempo_right = 46 + end - 1 + (greys[end - 1] - 22) / 12
    with open(os.environ["QUILLON_A11Y_TEMPO_FILE"], "w") as f:
        f.write(repr(tempo_right))

# Every control of the tall window at rest, in the order it is drawn, with its drawn rectangle in
# layout pixels, reported in device pixels rounded.
pads = ["808, key Q", "Shaker, key W", "Crash, key E", "Hat, key A", "Open hat, key S", "Rim, key D",
        "Kick, key Z", "Snare, key X", "Clap, key C"]
expected = [("Square, theme Ripples", "push button", (12, 12, 304, 304))]
for i, name in enumerate(pads):
    expected.append((name, "push button", (12 + 104 * (i % 3), 328 + 104 * (i // 3), 96, 96)))
expected += [("Record", "push button", (12, 644, 28, 28)),
             ("Metronome, 200 BPM, off", "push button", (46, 644, None, 28)),
             ("Pin", "push button", (288, 644, 28, 28)),
             ("Volume", "slider", (254, 644, 28, 28))]
children = list(window)
if [c.name for c in children] != [e[0] for e in expected]:
    fail("the controls are %r" % [c.name for c in children])
for child, (name, role, rect) in zip(children, expected):
    if child.getRoleName() != role:
        fail("%s has the role %s" % (name, child.getRoleName()))
    e = child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y, w, h = rect
    x0, y0, y1 = round(x * factor), round(y * factor), round((y + h) * factor)
    got = (e.x, e.y, e.width, e.height)
    if w is None:
        # The reported edge is the drawn one rounded to a whole pixel (within what a level of
        # coverage can tell).
        right = tempo_right * factor
        width = e.width if abs(x0 + e.width - right) <= 0.5 + factor / 24 else "%.2f" % (right - x0)
    else:
        width = round((x + w) * factor) - x0
    want = (win_x + x0, win_y + y0, width, y1 - y0)
    if got != want:
        fail("%s lies at %r, drawn at %r" % (name, got, want))
if scaled:
    print("reader at %g device pixels a layout pixel: ok" % factor)
    sys.exit(0)

def saved():
    with open(settings) as f:
        return json.load(f)

# Record: a click starts the count-in, a second click during it cancels it, as the pointer's do.
node("Record").queryAction().doAction(0)
node("Cancel").queryAction().doAction(0)
node("Record")

# The tempo at its top: a step up changes nothing and saves nothing.
before = open(settings, "rb").read()
mtime = os.stat(settings).st_mtime_ns
tempo = node("Metronome, 200 BPM, off")
actions = tempo.queryAction()
names = [actions.getName(i) for i in range(actions.nActions)]
if names != ["click", "increment", "decrement"]:
    fail("the tempo's actions are %r" % names)
actions.doAction(1)
time.sleep(0.3)
if open(settings, "rb").read() != before or os.stat(settings).st_mtime_ns != mtime:
    fail("a step up at 200 BPM changed settings.json")
node("Metronome, 200 BPM, off")
# A tempo set by its value, then a step down saves one less.
tempo.queryValue().currentValue = 120
node("Metronome, 120 BPM, off").queryAction().doAction(2)
node("Metronome, 119 BPM, off")
eventually(lambda: saved().get("bpm") == 119, "a step down at 120 did not save 119")

# The volume: a click mutes it; setting the slider's value unmutes and saves it.
volume = node("Volume")
value = volume.queryValue()
if (value.minimumValue, value.maximumValue, value.minimumIncrement) != (0, 100, 10):
    fail("the volume runs %r" % ((value.minimumValue, value.maximumValue, value.minimumIncrement),))
volume.queryAction().doAction(0)
muted = node("Volume, muted")
muted.queryValue().currentValue = 40
node("Volume")
eventually(lambda: abs(saved().get("volume", 0) - 0.4) < 1e-9, "setting the volume did not save 0.4")
eventually(lambda: node("Volume").queryValue().currentValue == 40, "the slider does not read 40")

# Focusing a pad: the node is focused and the window draws a ring around the pad.
def pixel(x, y):
    shot = os.path.join(tmp, "focus.png")
    subprocess.run(["import", "-window", "root", shot], check=True)
    return subprocess.run(["convert", shot, "-format", "%%[pixel:p{%d,%d}]" % (x, y), "info:"],
                          check=True, capture_output=True, text=True).stdout
ring_x, ring_y = win_x + 116 + 48, win_y + 328 + 104 - 6
if pixel(ring_x, ring_y) != "srgb(22,22,22)":
    fail("above the pad before its focus: %s" % pixel(ring_x, ring_y))
pad = node("Open hat, key S")
if not pad.queryComponent().grabFocus():
    fail("the pad did not take the focus")
eventually(lambda: pad.getState().contains(pyatspi.STATE_FOCUSED), "the pad is not reported focused")
eventually(lambda: pixel(ring_x, ring_y) == "srgb(237,237,237)", "no focus ring above the pad")
print("reader: ok")
EOF

# Without a notification area the window shows by itself.
if [[ -n ${QUILLON_A11Y_SCALE:-} ]]; then
    export GDK_SCALE=$QUILLON_A11Y_SCALE
    tempo_right=$(cat "$QUILLON_A11Y_TEMPO_FILE")
fi
"$QUILLON" &
program=$!
E2E_PIDS+=($program)
wait_for 10 window_visible || fail "the window did not show"
sleep 0.3
read -r win_x win_y win_w _ < <(window_geometry "$(main_window_id)")
/usr/bin/python3 "$reader" "$win_x" "$win_y" "$win_w" "$settings" "$E2E_TMP" ${tempo_right:+"$tempo_right"} ||
    fail "the reader's checks failed"
kill -0 $program || fail "the program ended"
"$QUILLON" --quit
wait $program || fail "the program exited $?"
echo "a11y${GDK_SCALE:+ at window scale $GDK_SCALE}: ok"
