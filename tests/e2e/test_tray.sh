#!/usr/bin/env bash
# The window on the desktop: the notification-area icon shows and hides it next to itself, its menu
# switches the layout and quits; without a notification area the window shows once at start.
source "$(dirname "$0")/lib.sh"
start_display
start_window_manager
isolate_folders

# Without a notification area the window is shown once, so that the program is never invisible.
"$QUILLON" &
lonely=$!
E2E_PIDS+=($lonely)
wait_for 8 window_visible || fail "with no tray the window was not shown"
"$QUILLON" --quit
wait $lonely || fail "the first run exited $?"

start_tray
"$QUILLON" &
program=$!
E2E_PIDS+=($program)

wait_for 10 icon_id || fail "the icon did not embed in the tray"
sleep 0.5
! window_visible || fail "the window showed before the icon was clicked"

read -r icon_x icon_y icon_w icon_h < <(window_geometry "$(icon_id)")
# The icon is drawn at the size the tray gives it: some row crosses the three pads with sharp
# edges only, where a picture scaled to the slot blurs every edge.
/usr/bin/python3 - "$icon_x" "$icon_y" "$icon_w" "$icon_h" <<'PY' || fail "the tray icon is scaled, not drawn at its size"
import sys, gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
x, y, w, h = map(int, sys.argv[1:])
shot = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, w, h)
data, stride, n = shot.get_pixels(), shot.get_rowstride(), shot.get_n_channels()
grey = lambda i, j: data[i * stride + j * n]
background = grey(0, 0)
values = [grey(i, j) for i in range(h) for j in range(w)]
ink = max(values, key=lambda v: abs(v - background))
crisp = 0
for i in range(h):
    row = [grey(i, j) for j in range(w)]
    if any(abs(v - background) > 8 and abs(v - ink) > 8 for v in row):
        continue
    runs = sum(1 for j in range(w) if abs(row[j] - ink) <= 8 and (j == 0 or abs(row[j - 1] - ink) > 8))
    crisp += runs == 3
print(f"tray icon {w}x{h}: {crisp} rows cross the pads with sharp edges only")
sys.exit(0 if crisp > 0 else 1)
PY
click_icon() {
    xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click "$1"
}
geometry() { window_geometry "$(main_window_id)"; }
work_bottom() { xprop -root _NET_WORKAREA | awk -F'[=,]' '{print $3 + $5; exit}'; }

# A left click shows the window centred over the icon, 12 px above the work area's bottom.
click_icon 1
wait_for 5 window_visible || fail "a click on the icon did not show the window"
sleep 0.3
read -r x y w h < <(geometry)
((w == 328 && h == 684)) || fail "the window is ${w}x${h}"
centre=$((x + w / 2))
icon_centre=$((icon_x + icon_w / 2))
right_limit=$((1280 - 8 - w))
((centre - icon_centre <= 1 && icon_centre - centre <= 1)) || ((x == right_limit)) ||
    fail "the window at x=$x is not over the icon at $icon_centre"
bottom=$(work_bottom)
((y + h == bottom - 12)) || fail "the window's bottom $((y + h)) is not 12 px above the work area's $bottom"

# What the user sees: the window's dark background between two pads, a green first pad.
import -window root "$E2E_TMP/shown.png"
pixel() { convert "$E2E_TMP/shown.png" -format "%[pixel:p{$1,$2}]" info:; }
[[ $(pixel $((x + 112)) $((y + 376))) == "srgb(22,22,22)" ]] || fail "the background between pads is $(pixel $((x + 112)) $((y + 376)))"
[[ $(pixel $((x + 60)) $((y + 376))) != "srgb(22,22,22)" ]] || fail "the first pad is not drawn"

# A second click hides it.
click_icon 1
wait_for 5 bash -c '! main_window_id' 2>/dev/null || true
sleep 0.5
! window_visible || fail "a second click did not hide the window"

# Another window taking the focus hides it; a click more than 400 ms later shows it again.
click_icon 1
wait_for 5 window_visible || fail "the window did not show again"
/usr/bin/python3 -c '
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, GLib
w = Gtk.Window(title="other")
w.show_all(); w.present()
GLib.timeout_add(1500, Gtk.main_quit)
Gtk.main()' &
other=$!
sleep 0.8
! window_visible || fail "losing the focus did not hide the window"
wait $other
sleep 0.3
click_icon 1
wait_for 5 window_visible || fail "a click after the focus-loss hide did not show the window"

# The menu on a right click: the second entry switches to the wide layout, which is saved.
click_icon 3
sleep 0.5
xdotool key Down Down Return
wait_for 5 grep -q '"wide":true' "$XDG_DATA_HOME/Quillon/settings.json" || fail "settings.json does not hold the wide layout"
sleep 0.5
if window_visible; then
    read -r x y w h < <(geometry)
    ((w == 548 && h == 320)) || fail "the wide window is ${w}x${h}"
fi

# The last entry quits.
click_icon 3
sleep 0.5
xdotool key Up Return
for _ in $(seq 100); do
    kill -0 $program 2>/dev/null || break
    sleep 0.05
done
! kill -0 $program 2>/dev/null || fail "Quit Quillon did not end the program"
wait $program || fail "the program exited $?"
echo "tray: ok"
