#!/usr/bin/env bash
# One running instance: a second start hands its message to the first and ends, also while twenty
# idle clients are connected; --quit ends the first; a peer of another user is refused.
source "$(dirname "$0")/lib.sh"
start_display
start_window_manager
# With a notification area the window stays hidden until someone asks for it.
start_tray
isolate_folders

# --quit with nothing running ends at once and creates nothing.
start=$(now_ms)
"$QUILLON" --quit || fail "--quit alone exited $?"
(($(now_ms) - start < 1000)) || fail "--quit alone took too long"
[[ -z $(ls -A "$XDG_RUNTIME_DIR") && ! -e $XDG_DATA_HOME ]] || fail "--quit alone created files"

"$QUILLON" &
first=$!
E2E_PIDS+=($first)
wait_for 10 test -S "$XDG_RUNTIME_DIR/audio.halvane.quillon" || fail "the first start made no socket"
sleep 0.5
kill -0 $first || fail "the first start ended"
! window_visible || fail "the window is visible before anyone asked"

# A peer of another user id is served nothing: open the way to the socket, knock as nobody.
chmod 755 "$E2E_TMP" "$XDG_RUNTIME_DIR"
chmod 777 "$XDG_RUNTIME_DIR/audio.halvane.quillon"
setpriv --reuid=65534 --regid=65534 --clear-groups -- \
    /usr/bin/python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
try:
    s.sendall(b"open")  # the server may already have closed the connection
except OSError:
    pass
' "$XDG_RUNTIME_DIR/audio.halvane.quillon" || fail "the other user could not even connect"
sleep 0.7
! window_visible || fail "a message from another user showed the window"
chmod 700 "$XDG_RUNTIME_DIR"
chmod 600 "$XDG_RUNTIME_DIR/audio.halvane.quillon"

# A text of blanks posts nothing.
/usr/bin/python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall(b" \n\t \r\n"); s.close()' \
    "$XDG_RUNTIME_DIR/audio.halvane.quillon"
sleep 0.7
! window_visible || fail "a blank message showed the window"

# Twenty clients connect and send nothing; they hold up no one.
/usr/bin/python3 -c '
import socket, sys, time
held = []
for _ in range(20):
    s = socket.socket(socket.AF_UNIX)
    s.connect(sys.argv[1])
    held.append(s)
print("connected", flush=True)
time.sleep(8)
' "$XDG_RUNTIME_DIR/audio.halvane.quillon" >"$E2E_TMP/idle.out" &
idle=$!
E2E_PIDS+=($idle)
wait_for 5 grep -q connected "$E2E_TMP/idle.out" || fail "the idle clients did not connect"

# A second start without arguments shows the first one's window and ends within a second (it ran
# in the foreground, so no second instance goes on running).
start=$(now_ms)
"$QUILLON" || fail "the second start exited $?"
(($(now_ms) - start < 1000)) || fail "the second start took $(($(now_ms) - start)) ms"
wait_for 1 window_visible || fail "the window did not become visible within a second"
kill -0 $first || fail "the first start ended after the second"

# --quit ends the running instance with exit code 0.
"$QUILLON" --quit || fail "--quit exited $?"
for _ in $(seq 100); do
    kill -0 $first 2>/dev/null || break
    sleep 0.05
done
! kill -0 $first 2>/dev/null || fail "the first start did not end"
wait $first || fail "the first start exited $?"
echo "single instance: ok"
