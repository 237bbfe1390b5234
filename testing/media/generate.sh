#!/bin/sh
# Generates the test clips into the folder given as $1:
#   clip-360.mp4, clip-720.mp4  20 s, H.264 + two AAC tracks (eng 440 Hz,
#                               fra 880 Hz) + one mov_text subtitle (eng).
#                               The picture has a red band across the top
#                               quarter and a blue band across the bottom
#                               quarter, a moving test pattern between them.
#   broken.mp4                  the first 48 KiB of a clip whose index sits
#                               at the end: no index, cannot be opened.
#   long.mkv                    330 s, 320x180 H.264 at 4 frames a second +
#                               one AAC track (eng).
#   no-decoder.mkv              a 20 s Matroska clip whose video codec id is
#                               unknown: libmpv finds no decoder, sound plays.
#   no-picture.mkv              the same clip claiming MPEG-4 Part 2 over its
#                               H.264 video: sound plays, no picture.
set -eu
out="$1"
mkdir -p "$out"
tmp="$(mktemp -d "$out/.gen.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/subs.srt" <<'SRT'
1
00:00:00,500 --> 00:00:09,500
First line of the test subtitle

2
00:00:10,000 --> 00:00:19,500
Second line of the test subtitle
SRT

clip() {
    w="$1"; h="$2"; dest="$3"
    band=$((h / 4))
    ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=${w}x${h}:rate=24:duration=20" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=20" \
        -f lavfi -i "sine=frequency=880:sample_rate=44100:duration=20" \
        -i "$tmp/subs.srt" \
        -filter_complex "[0:v]drawbox=x=0:y=0:w=iw:h=${band}:color=red:t=fill,drawbox=x=0:y=ih-${band}:w=iw:h=${band}:color=blue:t=fill[v]" \
        -map "[v]" -map 1:a -map 2:a -map 3:s \
        -c:v libx264 -preset ultrafast -tune zerolatency -crf 30 -pix_fmt yuv420p -g 48 \
        -c:a aac -b:a 64k -c:s mov_text \
        -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra \
        -metadata:s:s:0 language=eng \
        -movflags +faststart "$tmp/part.mp4"
    mv "$tmp/part.mp4" "$dest"
}

clip 640 360 "$out/clip-360.mp4"
clip 1280 720 "$out/clip-720.mp4"

# Index at the end (no faststart), then cut well before it.
ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=320x180:rate=24:duration=4" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$tmp/whole.mp4"
head -c 49152 "$tmp/whole.mp4" > "$tmp/broken.mp4"
mv "$tmp/broken.mp4" "$out/broken.mp4"

ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=320x180:rate=4:duration=330" \
    -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=330" \
    -map 0:v -map 1:a -c:v libx264 -preset ultrafast -crf 35 -pix_fmt yuv420p -g 8 \
    -c:a aac -b:a 24k -metadata:s:a:0 language=eng "$tmp/long.mkv"
mv "$tmp/long.mkv" "$out/long.mkv"

# The codec id "V_MPEG4/ISO/AVC" rewritten in place (same length).
ffmpeg -nostdin -hide_banner -loglevel error -y -i "$out/clip-360.mp4" -map 0:v -map 0:a:0 -c copy \
    "$tmp/copy.mkv"
sed 's#V_MPEG4/ISO/AVC#V_QUORVANE/NONE#' "$tmp/copy.mkv" > "$tmp/no-decoder.mkv"
sed 's#V_MPEG4/ISO/AVC#V_MPEG4/ISO/ASP#' "$tmp/copy.mkv" > "$tmp/no-picture.mkv"
mv "$tmp/no-decoder.mkv" "$out/no-decoder.mkv"
mv "$tmp/no-picture.mkv" "$out/no-picture.mkv"
