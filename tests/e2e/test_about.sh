#!/usr/bin/env bash
# The About window from the icon's menu: one decorated window with its face, its texts and the link;
# the link hands the site to the desktop's https handler, and the window's clicks and keys stay its
# own.
source "$(dirname "$0")/lib.sh"
start_display
start_window_manager
isolate_folders
start_tray

# A stand-in browser: the desktop's https handler writes down what it was asked to open.
export XDG_CONFIG_HOME=$E2E_TMP/config
opened=$E2E_TMP/opened
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat >"$E2E_TMP/browser" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$opened"
EOF
chmod +x "$E2E_TMP/browser"
cat >"$XDG_DATA_HOME/applications/fake-browser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Fake browser
Exec=$E2E_TMP/browser %u
MimeType=x-scheme-handler/https;
EOF
printf '[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

"$QUILLON" &
program=$!
E2E_PIDS+=($program)

wait_for 10 icon_id || fail "the icon did not embed in the tray"
read -r icon_x icon_y icon_w icon_h < <(window_geometry "$(icon_id)")
about_windows() { xdotool search --onlyvisible --name '^About Quillon$' 2>/dev/null; }
# "About Quillon" is the entry above "Quit Quillon", at the menu's end.
choose_about() {
    xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 3
    sleep 0.5
    xdotool key Up Up Return
}

choose_about
wait_for 5 about_windows || fail "the menu did not open the About window"
sleep 0.5
about=$(about_windows | head -n1)
read -r ax ay aw ah < <(window_geometry "$about")
((aw == 280)) || fail "the About window is $aw wide"
frame=$(xprop -id "$about" _NET_FRAME_EXTENTS)
[[ $frame =~ =\ [0-9]+,\ [0-9]+,\ ([0-9]+), ]] && ((BASH_REMATCH[1] > 0)) || fail "the About window has no title bar: $frame"

# A second "About" brings the same window back.
choose_about
sleep 1
(($(about_windows | wc -l) == 1)) || fail "a second About made a second window"

shot() { import -window root "$E2E_TMP/about.png"; }
pixel() { convert "$E2E_TMP/about.png" -format "%[pixel:p{$1,$2}]" info:; }
shot
# The panel: a corner cell is always dark, a cell of the mouth always lit.
[[ $(pixel $((ax + 64)) $((ay + 203))) == "srgb(31,31,31)" ]] || fail "the panel's corner cell is $(pixel $((ax + 64)) $((ay + 203)))"
mouth=$(pixel $((ax + 124)) $((ay + 163)))
[[ $mouth != "srgb(31,31,31)" && $mouth != "srgb(22,22,22)" ]] || fail "the face's mouth is not lit: $mouth"

# The link's underline: the row below the texts lit across the window's middle (it may straddle two
# rows; the brighter one counts).
underline=""
for ((y = 280; y < ah; y++)); do
    row=$(convert "$E2E_TMP/about.png" -crop "41x1+$((ax + 120))+$((ay + y))" -format '%[fx:minima.r*255]' info:)
    if [[ ${row%.*} -ge 100 ]]; then
        underline=$y
        break
    fi
done
[[ -n $underline ]] || fail "no underline under the link"
# As tall as its texts: it ends 32 px below the link's line, whose underline lies in the line's
# last few pixels.
((ah >= underline + 32 && ah <= underline + 36)) || fail "the About window is $ah high, its link's underline at $underline"
left=""
for ((x = 60; x < 140; x++)); do
    [[ $(pixel $((ax + x)) $((ay + underline))) != "srgb(22,22,22)" ]] && left=$x && break
done
[[ -n $left ]] || fail "the underline has no left end"
click_at() { xdotool mousemove $((ax + $1)) $((ay + $2)) click 1; }
middle=$((underline - 4))

# Clicks and keys in the About window: nothing in the main window changes (a click at the same
# place in the main window would switch the display's theme and save it).
click_at 100 100
xdotool key q w Escape
sleep 0.5
[[ ! -e $XDG_DATA_HOME/Quillon/settings.json ]] || fail "a click in the About window changed the main window's settings"
! window_visible || fail "the About window's events reached the main window"

# Three pixels left of the link: nothing; one pixel left (within its grown area): the site opens.
click_at $((left - 3)) $middle
sleep 1
[[ ! -e $opened ]] || fail "a click 3 px beside the link opened $(cat "$opened")"
click_at $((left - 1)) $middle
wait_for 5 test -s "$opened" || fail "a click on the link opened nothing"
[[ $(cat "$opened") == "https://halvane.audio" ]] || fail "the link opened $(cat "$opened")"

# Closing it, then opening it again, gives a window again.
xdotool windowactivate --sync "$about" key --clearmodifiers alt+F4
wait_for 5 bash -c '! xdotool search --onlyvisible --name "^About Quillon$"' || fail "the About window did not close"
kill -0 $program || fail "closing the About window ended the program"
choose_about
wait_for 5 about_windows || fail "the About window did not open again"

"$QUILLON" --quit
wait $program || fail "the program exited $?"
echo "about: ok"
