#!/usr/bin/env bash
# A one-bar take at 120 BPM becomes a video through the Video button: its progress fills the
# button while it renders; ffprobe reads 174 frames of 1080 × 1920 H.264 High at 30/1, tagged
# BT.709 limited range, with AAC 48 kHz stereo, 5.8 s long; the first hit's sound starts within a
# frame of the first picture that shows its pad pressed; the end card is opaque from its frame on.
source "$(dirname "$0")/lib.sh"
start_display
start_window_manager
isolate_folders
export XDG_CACHE_HOME=$E2E_TMP/cache
start_sound_server video:48000:Video

"$QUILLON" 2>"$E2E_TMP/quillon.err" &
program=$!
E2E_PIDS+=($program)
wait_for 8 window_visible || fail "the window did not show: $(cat "$E2E_TMP/quillon.err")"
window=$(main_window_id)
xdotool windowfocus --sync "$window"
sleep 0.5
read -r wx wy _ < <(window_geometry "$window")
bar_y=$((wy + 658))

# One bar: the record button, then Rim (D) just before the first beat, which counts as played on
# it (the count-in's four clicks start 80 ms after the press and are half a second apart), and
# Rim again within the bar, so that the take holds a hit even when a loaded machine was late.
xdotool key c
sleep 1
xdotool mousemove $((wx + 26)) $bar_y click 1
sleep 1.95
xdotool key d
sleep 1
xdotool key d
sleep 1.3
xdotool mousemove $((wx + 26)) $bar_y click 1
sleep 0.5

# The Video button follows MIDI; a click starts the export and asks for the save once it is done.
video_x=$((wx + 214))
xdotool mousemove $video_x $bar_y click 1
xdotool mousemove $((wx + 20)) $((wy + 20))
filled=0
for _ in $(seq 60); do
    pixel=$(import -window root -crop "1x1+$((video_x - 22))+$bar_y" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -n1)
    [[ $pixel == "#3A3A3A" ]] && filled=1 && break
    grep -q '\[video\] .* frames in' "$E2E_TMP/quillon.err" && break
    sleep 0.1
done
wait_for 120 grep -q '\[video\] .* frames in' "$E2E_TMP/quillon.err" || fail "no export line: $(tail -5 "$E2E_TMP/quillon.err")"
grep -E '\[video\] 174 frames in [0-9]+\.[0-9] s on [0-9]+ cores$' "$E2E_TMP/quillon.err" ||
    fail "the export failed: $(grep '\[video\]' "$E2E_TMP/quillon.err")"
((filled)) || fail "the Video button showed no progress while rendering"

video=$(find "$XDG_CACHE_HOME/Quillon/Quillon Takes" -name 'Quillon take.mp4' | head -n1)
[[ -s $video ]] || fail "no video in the take folders"

probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of default=noprint_wrappers=1 "$video"; }
v=$(probe v:0 stream=codec_name,profile,width,height,r_frame_rate,nb_frames,color_primaries,color_transfer,color_space,color_range,field_order)
a=$(probe a:0 stream=codec_name,sample_rate,channels)
echo "$v" "$a"
for want in codec_name=h264 profile=High width=1080 height=1920 r_frame_rate=30/1 nb_frames=174 \
    color_primaries=bt709 color_transfer=bt709 color_space=bt709 color_range=tv; do
    grep -qx "$want" <<<"$v" || fail "video stream: no $want in: $v"
done
for want in codec_name=aac sample_rate=48000 channels=2; do
    grep -qx "$want" <<<"$a" || fail "audio stream: no $want in: $a"
done
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
awk -v d="$duration" 'BEGIN { exit !(d > 5.8 - 1/30 && d < 5.8 + 1/30) }' || fail "duration $duration, not 5.8 s"

# The Rim pad sits in grid cell 5; while pressed, its ring (its colour 0x5590EE) lies 10.4 px
# outside its left edge at x = 685.6. Rows of 4 × 4 pixels there, one per frame of the first pass
# (one bar, 60 frames): on a loaded machine the first press may come late in the bar.
ffmpeg -v error -i "$video" -frames:v 60 -vf "crop=4:4:673:1369" -f rawvideo -pix_fmt rgb24 "$E2E_TMP/ring.rgb"
ffmpeg -v error -i "$video" -ac 1 -f s16le -acodec pcm_s16le "$E2E_TMP/sound.raw"
/usr/bin/python3 - "$E2E_TMP/ring.rgb" "$E2E_TMP/sound.raw" <<'PY' || fail "sound and picture are not in step"
import struct, sys
ring = open(sys.argv[1], "rb").read()
frame_bytes = 4 * 4 * 3
pressed = [k for k in range(len(ring) // frame_bytes)
           if ring[k * frame_bytes + 2 + 15] > 150 and ring[k * frame_bytes + 15] < 150]
assert pressed, "no frame shows the pad pressed"
first_frame = pressed[0] / 30.0
raw = open(sys.argv[2], "rb").read()
samples = struct.unpack("<%dh" % (len(raw) // 2), raw)
onset = next(i for i, s in enumerate(samples) if abs(s) > 300) / 48000.0
print("pressed from frame %d (%.1f ms), sound from %.1f ms" % (pressed[0], first_frame * 1000, onset * 1000))
assert abs(onset - first_frame) <= 0.034, (onset, first_frame)
PY

# The end card starts at frame 120 and is opaque from frame 128 (t ≥ 4.25 s): the icon's middle
# pad (0xEDEBE3) shows at full strength from then to the last frame, and only faded before.
ffmpeg -v error -i "$video" -vf "select=gte(n\,121),crop=2:2:539:779" -vsync 0 -f rawvideo -pix_fmt rgb24 "$E2E_TMP/card.rgb"
/usr/bin/python3 - "$E2E_TMP/card.rgb" <<'PY' || fail "the end card is not opaque from its frame on"
import sys
card = open(sys.argv[1], "rb").read()
frames = [card[i:i + 12] for i in range(0, len(card), 12)]
assert len(frames) == 53, len(frames)
levels = [f[0] for f in frames]
print("icon red level from frame 121:", levels[:9], "...", levels[-1])
assert levels[0] < 200, "frame 121 is still fading in"
assert all(abs(level - 0xED) <= 6 for level in levels[7:]), "frames 128 on are not at full strength"
PY

kill "$program" 2>/dev/null || true
echo "video: ok"
