#!/usr/bin/env bash
# Run markers and crash files of the real program: a normal end (--quit, SIGTERM) leaves no
# running- file, SIGKILL leaves one that the next start renames; kill -SEGV and -ABRT leave fault
# reports; a stack overflow on a started thread and a panic on one (a test-only program) report too.
source "$(dirname "$0")/lib.sh"
start_display
isolate_folders
ulimit -c 0
CRASH=$XDG_DATA_HOME/Quillon/Crash
TRIGGER=$QUILLON_BUILD/tests/crash/quillon_crash_trigger

# start_program: starts the program and waits for its run marker; PROGRAM holds its pid.
start_program() {
    "$QUILLON" 2>>"$E2E_TMP/quillon.err" &
    PROGRAM=$!
    E2E_PIDS+=($PROGRAM)
    wait_for 10 test -f "$CRASH/running-$PROGRAM" || fail "no run marker running-$PROGRAM: $(ls "$CRASH")"
    # Up and running: its single-instance socket answers.
    wait_for 10 /usr/bin/python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' \
        "$XDG_RUNTIME_DIR/audio.halvane.quillon" || fail "the program does not answer on its socket"
}
# ended STATUS: waits for the program to end and checks how.
ended() {
    local status=0
    wait "$PROGRAM" || status=$?
    ((status == $1)) || fail "the program ended with status $status, not $1"
}
stack_lines_ok() {
    # After the heading, every line is "  <n>  <module>  +0x<hex>" or "  <n>  0x<hex>".
    tail -n +2 "$1" | grep -Evq '^  [0-9]+  ([^ ]+  \+0x[0-9a-f]+|0x[0-9a-f]+)$' && return 1
    (($(wc -l <"$1") >= 4))
}

start_program
[[ $(cat "$CRASH/running-$PROGRAM") == 1.4.2 ]] || fail "the marker does not hold the version"
# The log exists in a normal run: the start wrote its lines there.
wait_for 5 test -s "$CRASH/log.txt" || fail "the start wrote no log.txt"
grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \[' "$CRASH/log.txt" || fail "log.txt: $(cat "$CRASH/log.txt")"
"$QUILLON" --quit || fail "--quit exited $?"
ended 0
[[ ! -e $CRASH/running-$PROGRAM ]] || fail "--quit left the run marker"

# The end of the session: the session-end thread removes the marker, then the signal ends the run.
for signal in TERM:143 HUP:129; do
    start_program
    kill -"${signal%%:*}" "$PROGRAM"
    ended "${signal##*:}"
    [[ ! -e $CRASH/running-$PROGRAM ]] || fail "SIG${signal%%:*} left the run marker"
done

start_program
killed=$PROGRAM
kill -KILL "$PROGRAM"
ended 137
[[ -f $CRASH/running-$killed ]] || fail "SIGKILL left no run marker"
start_program
[[ -f $CRASH/ended-$killed && ! -e $CRASH/running-$killed ]] || fail "the next start did not rename the marker: $(ls "$CRASH")"
[[ $(cat "$CRASH/ended-$killed") == 1.4.2 ]] || fail "the ended- file lost its version"
# ... and offers the report after its 6 s.
started=$(now_ms)
wait_for 12 sh -c 'xdotool search --onlyvisible --name "close normally last" | grep -q .' || fail "no offer after the killed run"
(($(now_ms) - started >= 5000)) || fail "the offer came before its 6 s"

for signal in SEGV:139 ABRT:134; do
    kill -"${signal%%:*}" "$PROGRAM"
    ended "${signal##*:}"
    report=$CRASH/fault-$PROGRAM.txt
    [[ -f $report ]] || fail "kill -${signal%%:*} wrote no fault report"
    [[ $(head -n1 "$report") == "Quillon 1.4.2 quit unexpectedly: SIG${signal%%:*}" ]] || fail "heading: $(head -n1 "$report")"
    stack_lines_ok "$report" || fail "stack lines: $(cat "$report")"
    grep -q '  quillon  +0x' "$report" || fail "no frame of the program's own module: $(cat "$report")"
    start_program
done
"$QUILLON" --quit
ended 0

# A stack overflow on a thread from the thread starter still reports, from its own signal stack.
status=0
"$TRIGGER" overflow-thread 2>"$E2E_TMP/trigger.err" || status=$?
((status == 139)) || fail "the overflow ended with status $status: $(tail -3 "$E2E_TMP/trigger.err")"
overflow_report=$(grep -l 'quit unexpectedly: SIGSEGV' "$CRASH"/fault-*.txt | xargs ls -t | head -n1)
stack_lines_ok "$overflow_report" || fail "overflow stack lines: $(cat "$overflow_report")"
(($(grep -c '  quillon  +0x' "$overflow_report") >= 40)) || fail "the overflow's frames: $(cat "$overflow_report")"

# A panic on a started thread ends only that thread, and its report shows the home folder as "~".
output=$("$TRIGGER" panic-thread 2>"$E2E_TMP/trigger.err") || fail "the panic ended the program: $?"
[[ $output == "still running" ]] || fail "the program did not go on after the panic"
panic_report=$(ls -t "$CRASH"/panic-*.txt | head -n1)
grep -q '^Quillon 1.4.2 panicked: panicked at .*:[0-9]*:[0-9]*:$' "$panic_report" || fail "panic heading: $(cat "$panic_report")"
grep -qx 'cannot read ~/Music/kick.wav' "$panic_report" || fail "the home folder is not blanked: $(cat "$panic_report")"
! grep -qF "$HOME" "$panic_report" || fail "the report names the home folder"
echo "crash markers: ok"
