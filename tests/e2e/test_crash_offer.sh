#!/usr/bin/env bash
# The crash report offer of the real program: crash files in the Crash folder are offered 6 s
# after the start; "Send report…" hands the whole mailto link to the desktop's mail handler (a fake
# one here) and then deletes the files; "Not now" deletes them; a count-in moves the offer to a
# later step; with no mail handler the files stay.
source "$(dirname "$0")/lib.sh"
start_display
start_window_manager
isolate_folders
export XDG_CONFIG_HOME=$E2E_TMP/config BROWSER=false
CRASH=$XDG_DATA_HOME/Quillon/Crash
mkdir -p "$CRASH" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"

# The fake mail program: writes the link it was given to a file.
cat >"$E2E_TMP/fake-mail" <<SH
#!/bin/sh
printf '%s' "\$1" >"$E2E_TMP/mail-link.tmp" && mv "$E2E_TMP/mail-link.tmp" "$E2E_TMP/mail-link"
SH
chmod +x "$E2E_TMP/fake-mail"
cat >"$XDG_DATA_HOME/applications/fake-mail.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Fake mail
Exec=$E2E_TMP/fake-mail %u
MimeType=x-scheme-handler/mailto;
DESKTOP
with_mail_handler() {
    printf '[Default Applications]\nx-scheme-handler/mailto=fake-mail.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
}

# start_program: starts the program; STARTED holds the time of the start in ms.
start_program() {
    STARTED=$(now_ms)
    "$QUILLON" 2>>"$E2E_TMP/quillon.err" &
    PROGRAM=$!
    E2E_PIDS+=($PROGRAM)
}
stop_program() {
    "$QUILLON" --quit
    wait "$PROGRAM" || fail "the program exited $?"
}
dialog_id() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
# answer TITLE_PATTERN KEYS...: waits for the dialog, focuses it and types the keys.
answer() {
    local pattern=$1
    shift
    wait_for 12 dialog_id "$pattern" || fail "no dialog \"$pattern\" within 12 s: $(tail -3 "$E2E_TMP/quillon.err")"
    local id
    id=$(dialog_id "$pattern")
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    sleep 0.3
    xdotool key --clearmodifiers "$@"
}
crash_files() { ls "$CRASH" | grep -E '^(panic-|fault-|ended-)' || true; }

# Send report: the handler receives the whole link, then the files are gone and the log stays.
with_mail_handler
printf 'Quillon 1.4.2 panicked: panicked at src/app/x.cpp:12:5:\nthe beat & the bass\n\n  0  quillon  +0x10\n' \
    >"$CRASH/panic-17.txt"
printf '1.4.2' >"$CRASH/ended-42"
printf '2026-12-19 08:00:00 [audio] opened the output\n' >"$CRASH/log.txt"
start_program
answer 'Quillon quit unexpectedly last' Return
elapsed=$(($(now_ms) - STARTED))
((elapsed >= 6000)) || fail "the offer came after $elapsed ms, before its 6 s"
wait_for 10 test -f "$E2E_TMP/mail-link" || fail "the mail handler got no link: $(tail -3 "$E2E_TMP/quillon.err")"
link=$(cat "$E2E_TMP/mail-link")
[[ $link == "mailto:support@halvane.audio?subject=Quillon%201.4.2%20crash%20report&body="* ]] || fail "link: $link"
body=$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1].split("&body=", 1)[1]), end="")' "$link")
[[ $body == "Quillon 1.4.2 (11), "*", x86_64"$'\n\n'* ]] || fail "report header: ${body:0:200}"
[[ $body == *$'panicked at src/app/x.cpp:12:5:\nthe beat & the bass\n'* ]] || fail "the panic report is missing: $body"
[[ $body == *"A run ended without quitting (ended-42)."* ]] || fail "the ended run is missing: $body"
[[ $body == *$'\nLast log lines:\n2026-12-19 08:00:00 [audio] opened the output\n'*'[quillon] crash report: send' ]] ||
    fail "the log tail is missing: $body"
wait_for 5 test -z "$(crash_files)" || fail "the crash files stayed: $(crash_files)"
grep -q '\[quillon\] crash report: send$' "$CRASH/log.txt" || fail "log.txt lost or without the answer"
stop_program

# Not now: the files go and nothing is handed on.
rm -f "$E2E_TMP/mail-link"
printf '1.4.2' >"$CRASH/ended-50"
start_program
answer "close normally last" Tab Return
wait_for 5 grep -q 'crash report: not now$' "$CRASH/log.txt" || fail "\"Not now\" was not taken: $(tail -2 "$CRASH/log.txt")"
[[ -z $(crash_files) ]] || fail "\"Not now\" kept the crash files: $(crash_files)"
sleep 0.5
[[ ! -e $E2E_TMP/mail-link ]] || fail "\"Not now\" handed a link on"
stop_program

# A count-in started before the 6 s moves the offer to a later 10 s step.
printf '1.4.2' >"$CRASH/ended-60"
start_program
wait_for 8 window_visible || fail "the window did not show"
window=$(main_window_id)
xdotool mousemove --window "$window" 26 658 click 1
sleep 5
[[ -z $(dialog_id "close normally last") ]] || fail "the offer came during the count-in"
xdotool mousemove --window "$window" 26 658 click 1
answer "close normally last" Tab Return
elapsed=$(($(now_ms) - STARTED))
((elapsed >= 16000)) || fail "the offer came after $elapsed ms, not at the next 10 s step"
stop_program

# No mail handler: xdg-open fails, the files stay and the log says so.
rm -f "$XDG_CONFIG_HOME/mimeapps.list" "$XDG_DATA_HOME/applications/fake-mail.desktop" "$E2E_TMP/mail-link"
printf '1.4.2' >"$CRASH/ended-70"
start_program
answer "close normally last" Return
wait_for 10 grep -q 'the crash files are kept$' "$CRASH/log.txt" || fail "the log does not say the files are kept: $(tail -3 "$CRASH/log.txt")"
[[ $(crash_files) == ended-70 ]] || fail "the crash files went without a mail program: $(crash_files)"
stop_program
echo "crash offer: ok"
