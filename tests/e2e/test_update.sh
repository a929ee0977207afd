#!/usr/bin/env bash
# Updates against a local HTTPS server with its own certificate (the test build trusts it and the
# test signing key): up to date, a signed installer downloaded, offered and started, and every
# refusal with its log line and message.
if [[ -z ${QUILLON_E2E_BUS:-} ]]; then
    QUILLON_E2E_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
unset NO_AT_BRIDGE
export GTK_MODULES=gail:atk-bridge
keys=$(realpath "$(dirname "$0")/../update/keys")
tools=$(realpath "$(dirname "$0")/tools")
grep -q 'QUILLON_UPDATE_HOST:STRING=localhost:47443' "$QUILLON_BUILD/CMakeCache.txt" ||
    fail "the build does not point its updates at the test server (use the dev preset)"

start_display
start_window_manager
isolate_folders
export XDG_CACHE_HOME=$E2E_TMP/cache
start_tray

serve=$E2E_TMP/serve
mkdir -p "$serve/quillon"
requests=$E2E_TMP/requests.log
: >"$requests"
server_pid=
start_server() { # CERT KEY
    if [[ -n $server_pid ]]; then
        kill "$server_pid"
        wait "$server_pid" 2>/dev/null || true
    fi
    python3 "$tools/https_server.py" 47443 "$serve" "$1" "$2" "$requests" >"$E2E_TMP/server.out" 2>&1 &
    server_pid=$!
    E2E_PIDS+=($server_pid)
    wait_for 5 grep -q ready "$E2E_TMP/server.out" || fail "the HTTPS server did not start"
}
start_server "$keys/tls-cert.pem" "$keys/tls-key.pem"

# The installer the feed offers: a script that records the arguments it was started with.
installer=$serve/quillon/setup-1.5.run
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\n' "$E2E_TMP/installer-args" >"$installer"
head -c 3000000 /dev/urandom | base64 | sed 's/^/# /' >>"$installer"
sign() { openssl pkeyutl -sign -rawin -inkey "$keys/test-signing-key.pem" -in "$1" | base64 -w0; }
signature=$(sign "$installer")
length=$(stat -c %s "$installer")
feed() { # BUILD URL LENGTH SIGNATURE
    cat >"$serve/quillon/appcast-linux.xml" <<XML
<?xml version="1.0"?><rss><channel><title>Quillon</title>
<item><title>1.5</title><description><![CDATA[<p>Fixes &amp; more</p><ul><li>Faster</li></ul>]]></description>
<enclosure url="https://localhost:47443/quillon/setup-1.5.exe" sparkle:version="$1" sparkle:os="windows" length="1"/>
<enclosure url="$2" sparkle:version="$1" sparkle:shortVersionString="1.5" sparkle:os="linux" length="$3" sparkle:edSignature="$4"/>
</item></channel></rss>
XML
}

log=$E2E_TMP/program.log
"$QUILLON" 2>"$log" &
program=$!
E2E_PIDS+=($program)
# With no feed yet, the automatic check five seconds after start fails quietly.
wait_for 15 grep -q '\[update\] the feed: HTTP 404' "$log" || fail "no automatic check: $(cat "$log")"
sleep 0.5
dialog_text() { /usr/bin/python3 "$tools/atspi_dialog.py" text; }
! dialog_text >/dev/null || fail "an automatic check that failed showed a message"

read -r icon_x icon_y icon_w icon_h < <(icon=$(icon_id) && window_geometry "$icon")
[[ -n ${icon_w:-} ]] || fail "no tray icon"
check_from_menu() {
    xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 3
    sleep 0.5
    xdotool key Up Up Up Return
}
# expect_message TEXT: the message box shows the text; OK closes it.
expect_message() {
    wait_for 10 dialog_text || fail "no message box for: $1"
    dialog_text | grep -qF "$1" || fail "the message box says $(dialog_text), not $1"
    /usr/bin/python3 "$tools/atspi_dialog.py" press OK || fail "no OK button"
    wait_for 5 sh -c "! /usr/bin/python3 '$tools/atspi_dialog.py' text" || fail "the message box stayed"
}
log_lines() { grep -c "$1" "$log" || true; }

# A 404 feed from the menu: logged, and the "can't check" message.
check_from_menu
wait_for 10 sh -c "[ \$(grep -c 'the feed: HTTP 404' '$log') -ge 2 ]" || fail "the menu's check did not run"
expect_message $'Quillon can\u2019t check for updates right\u00a0now.'

# Build 11 is what runs: up to date. Two quick clicks (the second while the slow server still
# answers the first) make one request.
feed 11 "https://localhost:47443/quillon/setup-1.5.run" "$length" "$signature"
: >"$requests"
echo 4 >"$serve/.delay"
check_from_menu
wait_for 10 grep -q appcast "$requests" || fail "the menu's check did not start"
check_from_menu
sleep 1
rm "$serve/.delay"
expect_message $'You\u2019re up to\u00a0date.'
sleep 1
(($(grep -c appcast "$requests") == 1)) || fail "two quick checks made $(grep -c appcast "$requests") requests"

# Build 12 is downloaded with its progress, saved with mode 0700 and offered with its notes.
feed 12 "https://localhost:47443/quillon/setup-1.5.run" "$length" "$signature"
check_from_menu
wait_for 15 dialog_text || fail "no install prompt: $(tail -5 "$log")"
for percent in 25 50 75 100; do
    grep -q "\[update\] downloading $percent%" "$log" || fail "no $percent% progress line: $(grep downloading "$log")"
done
saved="$XDG_CACHE_HOME/Quillon/Quillon update/Quillon 1.5 Setup.run"
[[ $(stat -c %a "$saved") == 700 ]] || fail "the installer's mode is $(stat -c %a "$saved" 2>/dev/null)"
cmp -s "$saved" "$installer" || fail "the saved installer differs from the signed one"
prompt=$(dialog_text)
grep -qF "Quillon 1.5 is ready to install. You have 1.4.2." <<<"$prompt" || fail "the prompt says: $prompt"
grep -qF "Fixes & more" <<<"$prompt" && grep -qF $'\u2022 Faster' <<<"$prompt" || fail "the prompt has no notes: $prompt"
/usr/bin/python3 "$tools/atspi_dialog.py" press "Later" || fail "no Later button"
wait_for 5 grep -q '\[update\] later' "$log" || fail "Later was not logged"
[[ -f $saved ]] || fail "Later removed the installer"
[[ ! -e $E2E_TMP/installer-args ]] || fail "Later started the installer"

check_from_menu
wait_for 15 dialog_text || fail "no second install prompt"
/usr/bin/python3 "$tools/atspi_dialog.py" press "Restart Now" || fail "no Restart Now button"
wait_for 5 test -s "$E2E_TMP/installer-args" || fail "the installer did not run: $(tail -3 "$log")"
[[ $(cat "$E2E_TMP/installer-args") == $'/S\n/relaunch' ]] || fail "the installer got: $(cat "$E2E_TMP/installer-args")"
grep -q '\[update\] installing ' "$log" || fail "the install was not logged"

# Refusals: each logged, each with the "can't check" message.
refused() { # LOG-PATTERN
    check_from_menu
    wait_for 15 grep -q "$1" "$log" || fail "no log line $1: $(tail -3 "$log")"
    expect_message $'Quillon can\u2019t check for updates right\u00a0now.'
}
rm -f "$saved"
feed 12 "http://localhost:47443/quillon/setup-1.5.run" "$length" "$signature"
refused '\[update\] the download: only https'
cp "$installer" "$serve/quillon/tampered.run"
printf 'X' | dd of="$serve/quillon/tampered.run" bs=1 seek=100 conv=notrunc 2>/dev/null
feed 12 "https://localhost:47443/quillon/tampered.run" "$length" "$signature"
refused "isn't the signed installer ($length bytes, $length expected)"
[[ ! -e $saved ]] || fail "a tampered installer was saved"
! find "$XDG_CACHE_HOME" -type f -perm -u+x | grep -q . || fail "a refused download left an executable"

# The feed is read up to 1 MiB. padded_feed SIZE BUILD URL: a feed of exactly SIZE bytes, a comment
# filling it before its one item, so that only a feed read to its last byte offers that item.
padded_feed() {
    local head='<?xml version="1.0"?><rss><channel><title>Quillon</title><!-- '
    local tail=" -->
<item><title>1.6</title><enclosure url=\"$3\" sparkle:version=\"$2\" sparkle:shortVersionString=\"1.6\" sparkle:os=\"linux\" length=\"$length\" sparkle:edSignature=\"$signature\"/></item>
</channel></rss>
"
    local file=$serve/quillon/appcast-linux.xml
    { printf '%s' "$head"; head -c $(($1 - ${#head} - ${#tail})) /dev/zero | tr '\0' x; printf '%s' "$tail"; } >"$file"
    [[ $(stat -c %s "$file") == "$1" ]] || fail "the padded feed has $(stat -c %s "$file") bytes, not $1"
}
padded_feed $((1024 * 1024 + 1)) 13 "http://localhost:47443/quillon/setup-1.5.run"
refused '\[update\] the feed: too large'
! grep -q '1.6 (13) found' "$log" || fail "a feed over 1 MiB was read"
# Exactly 1 MiB is read whole: its last item is found (and its http download refused).
padded_feed $((1024 * 1024)) 13 "http://localhost:47443/quillon/setup-1.5.run"
before=$(log_lines 'the download: only https')
refused '\[update\] 1.6 (13) found'
(($(log_lines 'the download: only https') == before + 1)) || fail "the 1 MiB feed's item was not refused: $(tail -3 "$log")"
(($(log_lines 'the feed: too large') == 1)) || fail "a feed of exactly 1 MiB was refused as too large"

# A download longer than the feed's length ends at that length: refused, the message shown once.
feed 12 "https://localhost:47443/quillon/setup-1.5.run" $((length - 1)) "$signature"
refused '\[update\] the download: too large'
sleep 1
! dialog_text >/dev/null || fail "a second message after the refused download: $(dialog_text)"
(($(log_lines 'the download: too large') == 1)) || fail "the download was refused $(log_lines 'the download: too large') times"
[[ ! -e $saved ]] || fail "a download longer than its length was saved"
! find "$XDG_CACHE_HOME" -type f -perm -u+x | grep -q . || fail "a refused download left an executable"

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$E2E_TMP/other-key.pem" -out "$E2E_TMP/other-cert.pem" \
    -days 2 -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
start_server "$E2E_TMP/other-cert.pem" "$E2E_TMP/other-key.pem"
before=$(log_lines 'the feed: ')
check_from_menu
wait_for 15 sh -c "[ \$(grep -c 'the feed: ' '$log') -gt $before ]" || fail "an untrusted server was not refused"
tail -n 20 "$log" | grep 'the feed: ' | tail -1 | grep -qi 'certificate\|SSL' || fail "the refusal does not name the certificate: $(grep 'the feed: ' "$log" | tail -1)"
expect_message $'Quillon can\u2019t check for updates right\u00a0now.'

"$QUILLON" --quit
wait $program || fail "the program exited $?"
echo "update: all checks passed"
