#!/bin/sh
# Export benchmark: Quorbel's MP4 export of the synthetic take against the
# ffmpeg command line transcoding the same screen file to the same size,
# codec, preset, rate control and key-frame interval. Prints wall time and peak
# memory of both (GNU time). Usage: scripts/bench_export.sh BUILD_DIR [SECONDS]
set -eu
build=${1:?build folder}
secs=${2:-10}
dir=${QUORBEL_BENCH_DIR:-${TMPDIR:-/tmp}/quorbel-bench-export}
mkdir -p "$dir"
export QUORBEL_BENCH_DIR="$dir" QUORBEL_BENCH_SECONDS="$secs" QT_QPA_PLATFORM=offscreen
# First run makes the media (not timed).
[ -f "$dir/screen-$secs.mov" ] && [ -f "$dir/camera-$secs.mov" ] || "$build/bench/bench_export" >/dev/null
# The export's own encoder settings on this machine (they depend on the
# processors this process may use), so both sides do the same encoder work.
encoder=$("$build/bench/bench_export" --encoder)
report() { grep -E "Elapsed|Maximum resident" "$1" | sed "s/^/$2: /"; }
/usr/bin/time -v -o "$dir/quorbel.time" "$build/bench/bench_export" >/dev/null
report "$dir/quorbel.time" quorbel
/usr/bin/time -v -o "$dir/ffmpeg.time" ffmpeg -y -v error -nostdin -i "$dir/screen-$secs.mov" \
    -vf scale=1920:1080 -c:v libx264 ${encoder:?encoder settings not found} -profile:v high -g 120 \
    -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
    -movflags +faststart "$dir/ffmpeg.mp4"
report "$dir/ffmpeg.time" ffmpeg
