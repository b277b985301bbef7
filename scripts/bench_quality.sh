#!/bin/sh
# Picture-quality benchmark of the export's encoder settings.
#
# Makes three deterministic lossless screen-like sources at 1920 × 1080 60 fps
# with the ffmpeg command line (a scrolling text document with a moving window
# and pointer; a code editor with small coloured text being typed; an
# application with a video playing in it), encodes each through Quorbel's own
# writer (build/bench/bench_quality: the export's video input with a given
# preset and options) at the small, balanced and best bit rates, and prints per
# setting: bit rate, PSNR-Y (from the mean squared error over all frames),
# SSIM (all planes), the mean PSNR-Y of the worst 5 % of frames, and the wall
# and processor time of the encode with every processor and pinned to two
# (taskset -c 0,1), with their ratios to the earlier setting for that
# processor count timed in the same round. Rounds repeat the timings, settings interleaved, so that the machine's
# load falls on all of them alike; times are given as ranges.
#
# Usage: scripts/bench_quality.sh BUILD_DIR
# Environment (all optional):
#   QUORBEL_BENCH_DIR      where sources and encodes go (kept between runs)
#   QUORBEL_BENCH_SECONDS  length of the sources (10)
#   SOURCES                "document code ui"
#   QUALITIES              "small balanced best"
#   SETTINGS               names of the settings to run (default: all below)
#   SETTINGS_FILE          a file of settings in the form below, instead of them
#   ROUNDS                 timing rounds (2); quality is measured in the first
#   TWO_CORES              "SOURCE:QUALITY ..." timed on two cores ("document:balanced");
#                          "all" for every one, "none" for none
set -eu
build=${1:?build folder}
secs=${QUORBEL_BENCH_SECONDS:-10}
dir=${QUORBEL_BENCH_DIR:-${TMPDIR:-/tmp}/quorbel-bench-quality}
sources=${SOURCES:-document code ui}
qualities=${QUALITIES:-small balanced best}
rounds=${ROUNDS:-2}
two=${TWO_CORES:-document:balanced}
encoder="$build/bench/bench_quality"
[ -x "$encoder" ] || { echo "no $encoder: build first" >&2; exit 1; }
mkdir -p "$dir"

# name codec preset options; "-" for no options. The first two are the
# earlier H.264 settings (three processors and more, two and fewer): times are
# compared with theirs. "chosen" are the export's settings today
# (src/export/mp4_export.cpp: "chosen" from three processors on, "chosen-two"
# on one or two); the others were tried on the way. Every H.264 encode runs
# under the export's rate cap (the average over a one-second buffer);
# "vbv-maxrate=0:vbv-bufsize=0" lifts it.
all_settings='
h264-superfast       h264 superfast -
h264-uf-8x8dct       h264 ultrafast 8x8dct=1
h264-veryfast        h264 veryfast  -
h264-chosen          h264 ultrafast 8x8dct=1:cabac=1:bframes=3:b-adapt=1:mbtree=1:rc-lookahead=10:subme=1
h264-chosen-two      h264 ultrafast 8x8dct=1:cabac=1:mbtree=1:rc-lookahead=10
h264-chosen-nocap    h264 ultrafast 8x8dct=1:cabac=1:bframes=3:b-adapt=1:mbtree=1:rc-lookahead=10:subme=1:vbv-maxrate=0:vbv-bufsize=0
h264-uf-tree-bf      h264 ultrafast 8x8dct=1:cabac=1:bframes=3:b-adapt=1:mbtree=1:rc-lookahead=10
h264-uf-tree-bf-hex  h264 ultrafast 8x8dct=1:cabac=1:bframes=3:b-adapt=1:mbtree=1:rc-lookahead=10:subme=2:me=hex
h264-sf-mbtree-noaq  h264 superfast mbtree=1:rc-lookahead=10:aq-mode=0
h264-uf-cabac-mbtree-aq h264 ultrafast 8x8dct=1:cabac=1:mbtree=1:rc-lookahead=10:aq-mode=1
h264-uf-cabac-mbtree-bf-db h264 ultrafast 8x8dct=1:cabac=1:mbtree=1:rc-lookahead=10:bframes=3:b-adapt=1:deblock=0,0
h264-sf-hex-mbtree   h264 superfast subme=2:me=hex:mbtree=1:rc-lookahead=10
h264-sf-mbtree       h264 superfast mbtree=1:rc-lookahead=10
h264-sf-noaq         h264 superfast aq-mode=0
h264-sf-bf0          h264 superfast bframes=0
h264-vf-noaq         h264 veryfast aq-mode=0
hevc-ultrafast       hevc ultrafast -
hevc-chosen          hevc superfast -
hevc-uf-cu8          hevc ultrafast min-cu-size=8
hevc-uf-psnr         hevc ultrafast aq-mode=0:psy-rd=0:psy-rdoq=0
hevc-sf-psnr         hevc superfast aq-mode=0:psy-rd=0:psy-rdoq=0
hevc-veryfast        hevc veryfast -
hevc-fast            hevc fast -
hevc-medium          hevc medium -
'
settings_list=$(printf '%s\n' "$all_settings" | awk 'NF')
if [ -n "${SETTINGS_FILE:-}" ]; then
    settings_list=$(awk 'NF && $1 !~ /^#/' "$SETTINGS_FILE")
fi
if [ -n "${SETTINGS:-}" ]; then
    settings_list=$(printf '%s\n' "$settings_list" | awk -v want=" $SETTINGS " 'index(want, " " $1 " ")')
fi

font=/usr/share/fonts/truetype/dejavu
sans=$font/DejaVuSans.ttf
serif=$font/DejaVuSerif.ttf
mono=$font/DejaVuSansMono.ttf
ff() { ffmpeg -y -v error -nostdin "$@"; }
# Lossless 4:2:0, tagged as the export's pictures are (BT.709, video range).
lossless='-c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv'
to709='scale=out_color_matrix=bt709:out_range=tv,format=yuv420p'

# Words for the document, cycled in a fixed order.
words() {
    awk -v n="$1" -v width="$2" 'BEGIN {
        split("the export of a take writes every frame through the encoder while text stays sharp and " \
              "readable when the page scrolls quickly past the reader with numbers like 1,024 and 60 " \
              "frames each second, window borders, menus, buttons, small captions, and a pointer that " \
              "moves across paragraphs of notes about quarterly results, budgets, schedules and plans", w, " ")
        k = 0; line = ""
        for (i = 0; i < n; ) {
            word = w[(k * 7 + int(k / 5)) % length(w) + 1]; k++
            if (length(line) + length(word) + 1 > width) { print line; line = ""; i++
                if (i % 9 == 8) { print ""; i++ } }
            line = line (line == "" ? "" : " ") word
        }
    }'
}

make_document() {
    out=$1
    t=$dir/tmp-document; mkdir -p "$t"
    words 92 118 >"$t/page.txt"
    ff -f lavfi -i "color=white:s=1560x2980" -vf "drawtext=fontfile=$serif:textfile=$t/page.txt:fontsize=19:line_spacing=11:x=60:y=40:fontcolor=0x202020" \
        -frames:v 1 "$t/page.png"
    printf 'Notes\nInbox\nProjects\nQuarterly\nArchive\nShared\nTrash\n' >"$t/side.txt"
    ff -f lavfi -i "color=0xf3f3f5:s=360x1080" -vf "drawtext=fontfile=$sans:textfile=$t/side.txt:fontsize=17:line_spacing=18:x=28:y=90:fontcolor=0x333344" \
        -frames:v 1 "$t/side.png"
    printf 'Downloads\n\nreport-final.pdf      2.4 MB\nnumbers.csv           18 KB\nscreenshot.png       640 KB\nslides.key            12 MB\n' >"$t/window.txt"
    ff -f lavfi -i "color=0xfafafa:s=620x380" -vf "drawbox=x=0:y=0:w=620:h=34:color=0x3b6fd8:t=fill,drawbox=x=0:y=0:w=620:h=380:color=0x8090a0:t=2,drawtext=fontfile=$sans:textfile=$t/window.txt:fontsize=16:line_spacing=12:x=24:y=56:fontcolor=0x222222" \
        -frames:v 1 "$t/window.png"
    ff -f lavfi -i "color=white:s=16x24" -vf "drawbox=x=2:y=2:w=12:h=20:color=black:t=fill" -frames:v 1 "$t/pointer.png"
    # Scrolls 300 pixels in 1.2 s, then rests 0.8 s, as a page read with the wheel.
    ff -f lavfi -i "color=0xe8e8ec:s=1920x1080:r=60:d=$secs" -loop 1 -framerate 60 -i "$t/page.png" \
        -loop 1 -framerate 60 -i "$t/side.png" -loop 1 -framerate 60 -i "$t/window.png" \
        -loop 1 -framerate 60 -i "$t/pointer.png" -filter_complex "
        [1]crop=1560:1080:0:'300*floor(t/2)+300*min(mod(t,2)/1.2,1)'[page];
        [0][2]overlay=0:0[a];[a][page]overlay=360:0[b];
        [b][3]overlay=x='220+85*t':y='300+140*sin(0.8*t)':shortest=1[c];
        [c][4]overlay=x='1000+520*sin(0.7*t)':y='520+320*cos(0.45*t)':shortest=1,$to709" \
        -t "$secs" -r 60 $lossless "$out"
}

# A code listing: every token drawn on its own at its column in its class's
# colour, baselines aligned (drawtext's line height follows the glyphs drawn).
make_code() {
    out=$1
    t=$dir/tmp-code; mkdir -p "$t"
    awk -v dir="$t" -v mono="$mono" 'BEGIN {
        n = split("void|render|(Frame& frame, int index)|| // draws one picture#" \
                  "const|auto|size = frame.size();||#" \
                  "for|(int|row = 0; row < size.height; ++row) {||#" \
                  "if|(row|== cursor.line)|\"highlight\"|// current line#" \
                  "return|paint|(frame, colours[index % 8]);||#" \
                  "auto|label|= format(|\"%d of %d\"|);#" \
                  "static|int|counter = 0;|| // shared#" \
                  "while|(queue|.pop(item)) handle(item);||", L, "#")
        split("c586c0 9cdcfe d4d4d4 ce9178 6a9955", colour, " ")
        printf "drawbox=x=0:y=0:w=1920:h=40:color=0x2c2c32:t=fill" > (dir "/graph.txt")
        for (r = 0; r < 40; r++) {
            split(L[r % n + 1], f, "|")
            col = (r % 5) * 4; base = 76 + r * 22
            tok = dir "/n" r ".txt"; printf "%4d", r + 1 > tok; close(tok)
            printf ",\ndrawtext=fontfile=%s:fontsize=15:expansion=none:textfile=%s:x=20:y=%d-max_glyph_a:fontcolor=0x6a6a78", mono, tok, base > (dir "/graph.txt")
            for (c = 1; c <= 5; c++) {
                if (f[c] == "") continue
                tok = dir "/t" r "-" c ".txt"; printf "%s", f[c] > tok; close(tok)
                printf ",\ndrawtext=fontfile=%s:fontsize=15:expansion=none:textfile=%s:x=%.2f:y=%d-max_glyph_a:fontcolor=0x%s", mono, tok, 90 + col * 9.03, base, colour[c] > (dir "/graph.txt")
                col += length(f[c]) + 1
            }
        }
        printf ",\ndrawtext=fontfile=%s:fontsize=14:text=render.cpp     frame.h     queue.cpp:x=20:y=12:fontcolor=0xc8c8c8\n", mono > (dir "/graph.txt")
    }'
    ff -f lavfi -i "color=0x1e1e22:s=1920x1080" -filter_script:v "$t/graph.txt" \
        -frames:v 1 "$t/editor.png"
    # Five new lines typed under the listing at 12 characters a second; a
    # cover of the background's colour slides off each line as it is typed.
    printf '    counter += frame.index();\n    log("frame", counter);\n    if (counter > limit) {\n        flush(queue, 4096);\n    }\n' >"$t/typed.txt"
    graph=$(awk -v dir="$t" -v mono="$mono" '{
        tok = dir "/typed" NR ".txt"; printf "%s", $0 > tok; close(tok)
        printf "%sdrawtext=fontfile=%s:fontsize=15:expansion=none:textfile=%s:x=0:y=%d-max_glyph_a:fontcolor=0xdcdcaa", (NR > 1 ? "," : ""), mono, tok, 16 + (NR - 1) * 22
    }' "$t/typed.txt")
    ff -f lavfi -i "color=0x1e1e22:s=900x110" -vf "$graph" -frames:v 1 "$t/typed.png"
    # Line i (from 0) is typed from 2i s on; its cover starts past what is typed.
    graph=$(awk -v cw=9.03 '{
        match($0, /^ */); indent = RLENGTH; len = length($0) - indent; i = NR - 1
        printf ";[s%d][c%d]overlay=x=\x27 90+%s*(%d+clip((t-%d)*12,0,%d))\x27:y=%d:shortest=1[s%d]", i, i, cw, indent, 2 * i, len, 940 + 22 * i, i + 1
    }' "$t/typed.txt")
    graph="[3]split=5[c0][c1][c2][c3][c4];[0][1]overlay=0:0[e];[e][2]overlay=90:940[s0]$graph"
    i=5
    ff -f lavfi -i "color=black:s=1920x1080:r=60:d=$secs" -loop 1 -framerate 60 -i "$t/editor.png" \
        -loop 1 -framerate 60 -i "$t/typed.png" -f lavfi -i "color=0x1e1e22:s=900x22:r=60" \
        -filter_complex "$graph;[s$i]$to709" -t "$secs" -r 60 $lossless "$out"
}

# An application window around a playing video: toolbar, sidebar, captions,
# a pointer; the video is a zooming fractal with a fixed-seed grain.
make_ui() {
    out=$1
    t=$dir/tmp-ui; mkdir -p "$t"
    printf 'Library\nRecent\nFavourites\nClips\nExports\nSettings\n' >"$t/side.txt"
    printf 'Product walk-through, part 2\nRecorded 14 March  ·  4:32  ·  1920 x 1080\nComments (12)    Share    Download\n' >"$t/below.txt"
    ff -f lavfi -i "color=0xf6f6f8:s=1920x1080" -vf "
        drawbox=x=0:y=0:w=1920:h=64:color=0xe2e4ea:t=fill,
        drawbox=x=0:y=64:w=300:h=1016:color=0xeceef2:t=fill,
        drawtext=fontfile=$sans:fontsize=20:text='Studio':x=24:y=20:fontcolor=0x202030,
        drawtext=fontfile=$sans:textfile=$t/side.txt:fontsize=17:line_spacing=20:x=28:y=110:fontcolor=0x404050,
        drawtext=fontfile=$sans:textfile=$t/below.txt:fontsize=18:line_spacing=14:x=360:y=880:fontcolor=0x303040,
        drawbox=x=358:y=108:w=1284:h=724:color=0x909090:t=2" -frames:v 1 "$t/ui.png"
    ff -f lavfi -i "color=white:s=16x24" -vf "drawbox=x=2:y=2:w=12:h=20:color=black:t=fill" -frames:v 1 "$t/pointer.png"
    ff -f lavfi -i "color=black:s=1920x1080:r=60:d=$secs" -loop 1 -framerate 60 -i "$t/ui.png" \
        -f lavfi -i "mandelbrot=s=640x360:r=60:end_scale=0.02:end_pts=1200" \
        -loop 1 -framerate 60 -i "$t/pointer.png" -filter_complex "
        [2]scale=1280:720:flags=bicubic,noise=alls=7:allf=t:all_seed=1234[v];
        [0][1]overlay=0:0[a];[a][v]overlay=360:110:shortest=1[b];
        [b][3]overlay=x='1500-700*t/$secs':y='950-40*sin(t)':shortest=1,$to709" \
        -t "$secs" -r 60 $lossless "$out"
}

for s in $sources; do
    src=$dir/$s-$secs.mov
    if [ ! -f "$src" ]; then
        echo "making $src" >&2
        "make_$s" "$dir/making-$s.mov"
        mv "$dir/making-$s.mov" "$src"
    fi
done

# Wall and processor time of one encode, "seconds cpu-seconds"; `pin` is
# empty or a taskset prefix.
encode() { # pin source out codec quality preset options
    pin=$1; shift
    opts=$6; [ "$opts" = "-" ] && opts=""
    $pin "$encoder" "$1" "$2" "$3" "$4" "$5" "$opts" | awk '{ print $4, $6 }'
}

# Frames are paired by their number: the containers round times differently.
# PSNR-Y from the mean MSE of Y over all frames, mean PSNR-Y of the worst 5 %
# of frames, SSIM (all planes), bit rate in kbit/s.
measure() { # encoded source
    log=$1.psnr; slog=$1.ssim
    ssim=$(ffmpeg -v info -nostdin -i "$1" -i "$2" -filter_complex \
        "[0:v]settb=1/60,setpts=N,split[a][c];[1:v]settb=1/60,setpts=N,split[b][d];[a][b]psnr=stats_file=$log;[c][d]ssim=stats_file=$slog" -f null - 2>&1 \
        | sed -n 's/.*SSIM .*All:\([0-9.]*\).*/\1/p' | tail -1)
    kbps=$(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$1" | awk '{ printf "%.0f", $1 / 1000 }')
    awk -v ssim="$ssim" -v kbps="$kbps" '{
        for (i = 1; i <= NF; i++) if ($i ~ /^mse_y:/) { split($i, a, ":"); m[NR] = a[2] + 0; sum += m[NR] } n = NR }
        END {
            # worst 5 %: the frames with the largest error
            for (i = 1; i <= n; i++) sorted[i] = m[i]
            for (i = 2; i <= n; i++) { v = sorted[i]; j = i - 1; while (j > 0 && sorted[j] < v) { sorted[j + 1] = sorted[j]; j-- } sorted[j + 1] = v }
            k = int(n * 0.05 + 0.5); if (k < 1) k = 1
            for (i = 1; i <= k; i++) { p = sorted[i] > 0 ? 10 * log(255 * 255 / sorted[i]) / log(10) : 100; worst += p }
            printf "%s %.2f %s %.2f\n", kbps, 10 * log(255 * 255 / (sum / n)) / log(10), ssim, worst / k
        }' "$log"
}

timed_two() { # source quality
    [ "$two" = all ] && return 0
    [ "$two" = none ] && return 1
    case " $two " in *" $1:$2 "*) return 0 ;; esac
    return 1
}

results=$dir/results.txt
: >"$results"
echo "load at start: $(uptime)" >&2
r=1
while [ "$r" -le "$rounds" ]; do
    for s in $sources; do
        for q in $qualities; do
            printf '%s\n' "$settings_list" | while read -r name codec preset opts; do
                src=$dir/$s-$secs.mov
                out=$dir/out-$s-$q-$name.mp4
                all=$(encode "" "$src" "$out" "$codec" "$q" "$preset" "$opts")
                if [ "$r" -eq 1 ]; then
                    m=$(measure "$out" "$src")
                else
                    m=""
                fi
                pinned=-
                if timed_two "$s" "$q"; then
                    pinned=$(encode "taskset -c 0,1" "$src" "$out.two.mp4" "$codec" "$q" "$preset" "$opts")
                    rm -f "$out.two.mp4"
                fi
                echo "$r $s $q $name $codec all $all"
                echo "$r $s $q $name $codec two $pinned"
                if [ -n "$m" ]; then echo "0 $s $q $name $codec quality $m"; fi
            done >>"$results"
        done
    done
    echo "round $r done: $(uptime)" >&2
    r=$((r + 1))
done

# The table. Ratios: each time over the earlier setting's for that processor count (H.264
# superfast with all processors, ultrafast+8x8dct on two) in the same round.
base_all=$(printf '%s\n' "$settings_list" | awk 'NR == 1 { print $1 }')
base_two=$(printf '%s\n' "$settings_list" | awk 'NR == 2 { print $1 }')
awk -v secs="$secs" -v ball="$base_all" -v btwo="$base_two" '
    $6 == "quality" { key = $2 " " $3 " " $4; q[key] = $7 "  " $8 "  " $9 "  " $10; if (!(key in seen)) { seen[key] = 1; order[++n] = key } next }
    $7 == "-" || $7 == "" { next }
    { key = $2 " " $3 " " $4; t[key, $6, $1] = $7; c[key, $6, $1] = $8; rounds[$1] = 1 }
    # wall time range (frames a second), processor time range
    function range(key, cores,    r, lo, hi, clo, chi, v) {
        lo = ""; clo = ""
        for (r in rounds) if ((key, cores, r) in t) {
            v = t[key, cores, r]; if (lo == "" || v < lo) lo = v; if (hi == "" || v > hi) hi = v
            v = c[key, cores, r]; if (clo == "" || v < clo) clo = v; if (chi == "" || v > chi) chi = v }
        if (lo == "") return "-"
        return sprintf("%.1f–%.1f s (%.0f–%.0f fps) cpu %.0f–%.0f s", lo, hi, secs * 60 / hi, secs * 60 / lo, clo, chi)
    }
    # each round over the baseline timed in the same round: wall, processor
    function ratio(key, cores, base,    r, lo, hi, clo, chi, v, b) {
        split(key, p, " "); b = p[1] " " p[2] " " base; lo = ""; clo = ""
        for (r in rounds) if ((key, cores, r) in t && (b, cores, r) in t) {
            v = t[key, cores, r] / t[b, cores, r]; if (lo == "" || v < lo) lo = v; if (hi == "" || v > hi) hi = v
            v = c[key, cores, r] / c[b, cores, r]; if (clo == "" || v < clo) clo = v; if (chi == "" || v > chi) chi = v }
        if (lo == "") return "-"
        return sprintf("×%.2f–%.2f cpu ×%.2f–%.2f", lo, hi, clo, chi)
    }
    END {
        printf "%-9s %-9s %-22s %7s %7s %8s %8s\n", "source", "quality", "setting", "kbit/s", "PSNR-Y", "SSIM", "worst5%"
        printf "%-9s %-9s %-22s   %s\n", "", "", "", "all processors | ratio; two processors | ratio"
        for (i = 1; i <= n; i++) { k = order[i]; split(k, p, " "); split(q[k], m, "  ")
            printf "%-9s %-9s %-22s %7s %7s %8s %8s\n", p[1], p[2], p[3], m[1], m[2], m[3], m[4]
            printf "%-9s %-9s %-22s   %s | %s; %s | %s\n", "", "", "", range(k, "all"), ratio(k, "all", ball), range(k, "two"), ratio(k, "two", btwo) }
    }' "$results"
echo "load at end: $(uptime)" >&2
