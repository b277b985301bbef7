#include "platform/av/media_test_support.h"

#include "export/gif_export.h"
#include "export/mp4_export.h"
#include "media/source_media.h"
#include "platform/av/asset.h"
#include "platform/av/cpu_count.h"
#include "platform/av/media_writer.h"
#include "platform/av/video_reader.h"
#include "pipeline/composition_builder.h"
#include "pipeline/compositor.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <sstream>
#include <stop_token>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

// A 3 s take: 60 fps bit-coded screen frames (frame i shows i) with a tone
// as its system audio.
struct Take {
    QTemporaryDir dir;
    SourceMedia media;

    Take()
    {
        const fs::path screen = fs::path(dir.path().toStdString()) / "screen.mov";
        const fs::path audio = fs::path(dir.path().toStdString()) / "audio.m4a";
        writeIndexMovie(screen, evenTimes(180, 60));
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-ac", "2", "-ar", "44100", "-c:a", "aac",
                q(audio)});
        auto s = av::Asset::open(screen);
        auto a = av::Asset::open(audio);
        media.assets = {s, a};
        const auto v = s->tracks(av::MediaKind::video).at(0);
        media.screenVideo = TrackInfo{v, v->range, 0};
        const auto t = a->tracks(av::MediaKind::audio).at(0);
        media.screenAudio = {TrackInfo{t, t->range, 0}};
        media.duration = 3;
        media.screenSize = {v->naturalSize.width, v->naturalSize.height};
    }

    fs::path folder() const { return fs::path(dir.path().toStdString()); }
};

Take& sharedTake()
{
    static Take take;
    return take;
}

// The screen card fills the frame's width, so the blocks read across it.
EditSettings plainSettings()
{
    EditSettings s;
    s.padding = 0;
    s.cornerRadius = 0;
    s.shadow = 0;
    s.exportHeight = 360;
    s.cuts = {CutRange{QUuid::createUuid(), 1.0, 2.0}};
    return s;
}

BaseComposition compose(const EditSettings& s)
{
    return CompositionBuilder::build(sharedTake().media, keptSpans(s, sharedTake().media.duration));
}

// Top-level box types of an MP4 file, in order.
std::vector<std::string> topBoxes(const fs::path& p)
{
    const std::string b = readBytes(p);
    std::vector<std::string> out;
    size_t at = 0;
    while (at + 8 <= b.size()) {
        uint64_t size = (uint8_t(b[at]) << 24) | (uint8_t(b[at + 1]) << 16) | (uint8_t(b[at + 2]) << 8) | uint8_t(b[at + 3]);
        out.push_back(b.substr(at + 4, 4));
        if (size == 1 && at + 16 <= b.size()) {
            size = 0;
            for (int i = 0; i < 8; ++i)
                size = (size << 8) | uint8_t(b[at + 8 + i]);
        }
        if (size < 8)
            break;
        at += size;
    }
    return out;
}

std::vector<int> decodedIndices(const fs::path& p)
{
    auto asset = av::Asset::open(p, p.extension() == ".gif" ? av::InputFormat::gif : av::InputFormat::movie);
    av::VideoTrackReader r(asset->tracks(av::MediaKind::video).at(0), {});
    std::vector<int> out;
    while (auto f = r.next())
        out.push_back(readIndex(*f));
    return out;
}

std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// The options x264 and x265 write into the stream ("… options: cabac=1 ref=2
// …"; x265 names a switch that is off with "no-" before it), read back from
// the file: what the encoder really ran with.
std::map<std::string, std::string> encoderOptions(const fs::path& p)
{
    const std::string b = readBytes(p);
    std::map<std::string, std::string> out;
    const size_t at = b.find(" options: ");
    if (at == std::string::npos)
        return out;
    const size_t from = at + 10;
    const size_t end = b.find('\0', from);
    std::istringstream words(b.substr(from, end == std::string::npos ? end : end - from));
    for (std::string w; words >> w;) {
        const size_t eq = w.find('=');
        if (eq != std::string::npos)
            out[w.substr(0, eq)] = w.substr(eq + 1);
        else if (w.rfind("no-", 0) == 0)
            out[w.substr(3)] = "0";
        else
            out[w] = "1";
    }
    return out;
}

// What the export's encoder must run with on a machine of `processors`
// processors: the settings chosen by the quality benchmark
// (scripts/bench_quality.sh), in the words the encoder writes into the stream.
// x264 runs the macroblock tree on the adaptive quantiser's machinery, so no
// adaptive quantisation reads "aq=1:0.00" there: strength 0. An H.264 export
// of `settings` at `width` × `height` caps its rate at the average over a
// buffer of one second (kbit/s and kbit in the stream; x264 calls an average
// capped at itself "cbr").
std::map<std::string, std::string> chosenOptions(const EditSettings& settings, int width, int height,
                                                 int processors)
{
    if (settings.exportHEVC) // x265 "superfast": 8 × 8 coding units, hexagon motion search
        return {{"min-cu-size", "8"}, {"me", "1"}, {"subme", "1"}, {"rd", "2"}, {"rc-lookahead", "10"}};
    const std::string kbit = std::to_string(videoBitrate(settings.exportQuality, width, height, 60, false) / 1000);
    std::map<std::string, std::string> options {{"8x8dct", "1"}, {"deblock", "0:0:0"}, {"rc", "cbr"},
                                                {"bitrate", kbit}, {"vbv_maxrate", kbit}, {"vbv_bufsize", kbit}};
    // x264 "ultrafast" with 8 × 8 transforms, CABAC and the macroblock tree;
    // from three processors on also B-frames and sub-pixel refinement
    options.merge(std::map<std::string, std::string> {
        {"cabac", "1"}, {"mbtree", "1"}, {"rc_lookahead", "10"}, {"aq", "1:0.00"}});
    if (processors <= 2)
        options.merge(std::map<std::string, std::string> {{"subme", "0"}, {"bframes", "0"}});
    else
        options.merge(std::map<std::string, std::string> {{"subme", "1"}, {"bframes", "3"}, {"b_adapt", "1"}});
    return options;
}

void expectEncoderOptions(const std::map<std::string, std::string>& written,
                          const std::map<std::string, std::string>& chosen)
{
    ASSERT_FALSE(written.empty()) << "no encoder settings in the stream";
    for (const auto& [key, value] : chosen) {
        const auto found = written.find(key);
        if (found == written.end())
            ADD_FAILURE() << key << " not in the stream's settings";
        else
            EXPECT_EQ(found->second, value) << key;
    }
}

struct ProgressLog {
    std::mutex m;
    std::vector<double> values;
    ExportProgress callback()
    {
        return [this](double p) {
            std::lock_guard l(m);
            values.push_back(p);
        };
    }
};

} // namespace

TEST(Mp4Export, EncoderSettingsForEveryMachine)
{
    // Small machines take a faster encoder setting; it must still make the
    // profile and tag the export promises, and the encoder must really run
    // with the chosen options and rate cap: x264 and x265 write theirs into
    // the stream.
    for (const int processors : {1, 2, 3, 8}) {
        for (const bool hevc : {false, true}) {
            SCOPED_TRACE(std::to_string(processors) + (hevc ? " processors, HEVC" : " processors, H.264"));
            QTemporaryDir out;
            const fs::path path = fs::path(out.path().toStdString()) / "setting.mp4";
            EditSettings document;
            document.exportHEVC = hevc;
            av::MediaWriter w(path, av::MediaWriter::Container::mp4);
            const int v = w.addVideoInput(CompositionBuilder::exportVideoSettings(document, 320, 180, processors));
            w.start();
            const auto pic = av::VideoFrame::allocate(av::PixelFormat::bgra, 320, 180);
            for (int i = 0; i < 10; ++i)
                ASSERT_TRUE(w.appendVideo(v, *pic, i * 10)) << w.error();
            w.markAsFinished(v);
            w.finish();
            const auto j = ffprobe(path);
            ASSERT_TRUE(j.contains("streams")) << "not a movie";
            if (hevc) {
                EXPECT_EQ(j["streams"][0]["codec_tag_string"], "hvc1");
            } else {
                EXPECT_EQ(j["streams"][0]["profile"], "High");
            }
            expectEncoderOptions(encoderOptions(path), chosenOptions(document, 320, 180, processors));
        }
    }
}

TEST(Mp4Export, WritesTaggedFileWithTheKeptFrames)
{
    struct Case {
        bool hevc;
        const char* codec;
        const char* tag;
    };
    for (const Case c : {Case{false, "h264", "avc1"}, Case{true, "hevc", "hvc1"}}) {
        SCOPED_TRACE(c.codec);
        QTemporaryDir out;
        const fs::path dest = fs::path(out.path().toStdString()) / "edit.mp4";
        {
            std::ofstream old(dest);
            old << "an earlier export";
        }
        EditSettings s = plainSettings();
        s.exportHEVC = c.hevc;
        const BaseComposition base = compose(s);
        ASSERT_EQ(base.duration, 1200) << "1 s kept on each side of the cut";
        ProgressLog log;
        CompositionBuilder::exportMP4(base, s, dest, std::nullopt, log.callback());

        EXPECT_EQ(filesIn(dest.parent_path()), std::vector<fs::path>{"edit.mp4"}) << "no temporary file left";
        const auto j = ffprobe(dest);
        ASSERT_TRUE(j.contains("streams")) << "not a movie";
        const auto& v = j["streams"][0];
        EXPECT_EQ(v["codec_name"], c.codec);
        EXPECT_EQ(v["codec_tag_string"], c.tag);
        if (!c.hevc) {
            EXPECT_EQ(v["profile"], "High");
        }
        EXPECT_EQ(v["pix_fmt"], "yuv420p");
        EXPECT_EQ(v["color_primaries"], "bt709");
        EXPECT_EQ(v["color_transfer"], "bt709");
        EXPECT_EQ(v["color_space"], "bt709");
        EXPECT_EQ(v["avg_frame_rate"], "60/1");
        // The export runs the encoder with the setting chosen for this machine.
        expectEncoderOptions(encoderOptions(dest), chosenOptions(s, 640, 360, av::availableCpuCount()));
        EXPECT_EQ(v["width"], 640);
        EXPECT_EQ(v["height"], 360);
        EXPECT_NEAR(std::stod(v["duration"].get<std::string>()), 2.0, 1.0 / 60);
        ASSERT_EQ(j["streams"].size(), 2u);
        const auto& a = j["streams"][1];
        EXPECT_EQ(a["codec_name"], "aac");
        EXPECT_EQ(a["sample_rate"], "48000");
        EXPECT_EQ(a["channels"], 2);

        const auto boxes = topBoxes(dest);
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        ASSERT_NE(moov, boxes.end());
        ASSERT_NE(mdat, boxes.end());
        EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin()) << "index at the front";

        // Output frame k shows source frame k before the cut and k + 60 after it.
        const auto idx = decodedIndices(dest);
        ASSERT_EQ(idx.size(), 120u);
        for (int k : {0, 1, 30, 59, 60, 61, 90, 119})
            EXPECT_EQ(idx[size_t(k)], k < 60 ? k : k + 60) << "output frame " << k;

        ASSERT_FALSE(log.values.empty());
        EXPECT_EQ(log.values.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(log.values.begin(), log.values.end())) << "progress only rises";
        EXPECT_EQ(std::count(log.values.begin(), log.values.end(), 1.0), 1) << "1.0 once, at the end";
    }
}

TEST(Mp4Export, CancelLeavesTheDestinationAsItWas)
{
    struct Case {
        const char* name;
        bool before; // cancelled before the call, else mid-export
    };
    for (const Case c : {Case{"before", true}, Case{"midway", false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir out;
        const fs::path folder(out.path().toStdString());
        const fs::path kept = folder / "kept.mp4";
        const fs::path fresh = folder / "fresh.mp4";
        {
            std::ofstream old(kept);
            old << "an earlier export";
        }
        const EditSettings s = plainSettings();
        const BaseComposition base = compose(s);
        for (const fs::path& dest : {kept, fresh}) {
            std::stop_source cancel;
            if (c.before)
                cancel.request_stop();
            ProgressLog log;
            std::atomic<bool> sawOne = false;
            const ExportProgress progress = [&](double p) {
                log.callback()(p);
                if (p > 0.3 && !sawOne.exchange(true))
                    cancel.request_stop();
            };
            EXPECT_THROW(CompositionBuilder::exportMP4(base, s, dest, std::nullopt, progress, cancel.get_token()),
                         CancellationError);
            EXPECT_TRUE(std::none_of(log.values.begin(), log.values.end(), [](double p) { return p >= 1.0; }));
        }
        EXPECT_EQ(readBytes(kept), "an earlier export");
        EXPECT_EQ(filesIn(folder), std::vector<fs::path>{"kept.mp4"}) << "nothing partial left behind";
    }
}

TEST(Mp4Export, RefusedSizeAndMissingFolderFailWithTheirSentences)
{
    QTemporaryDir out;
    const fs::path folder(out.path().toStdString());
    EditSettings s = plainSettings();
    const BaseComposition base = compose(s);
    s.exportHeight = 0;
    try {
        CompositionBuilder::exportMP4(base, s, folder / "a.mp4", std::nullopt, {});
        ADD_FAILURE() << "no error";
    } catch (const QuorbelError& e) {
        EXPECT_EQ(e.message(), "This computer can't encode a video this size.");
    }
    s.exportHeight = 360;
    EXPECT_THROW(CompositionBuilder::exportMP4(base, s, folder / "missing" / "a.mp4", std::nullopt, {}),
                 av::MediaError);
    EXPECT_TRUE(filesIn(folder).empty());
}

// A renderer whose renders from a source time on fail as one that runs out of
// memory does: the frame counts as not drawn.
class RendererFailingFrom : public FrameRenderer {
public:
    explicit RendererFailingFrom(double from) : from_(from) {}
    using FrameRenderer::render;
    bool render(const VideoFrameView* screen, const VideoFrameView* camera, bool hasCamera, double time,
                double frameDuration, const PointerData* pointer, const EditSettings& settings,
                const Canvas& into) override
    {
        return time < from_
            && FrameRenderer::render(screen, camera, hasCamera, time, frameDuration, pointer, settings, into);
    }

private:
    double from_;
};

// A frame that cannot be drawn halfway through (as when a render runs out of
// memory) must never reach the file: the export stops with the reading
// sentence, and neither a new file nor a changed old one is left.
TEST(Mp4Export, AFrameNotDrawnMidwayFailsTheExportAndWritesNothing)
{
    QTemporaryDir out;
    const fs::path folder(out.path().toStdString());
    const fs::path kept = folder / "kept.mp4";
    {
        std::ofstream old(kept);
        old << "an earlier export";
    }
    const EditSettings s = plainSettings(); // 2 s of output
    const BaseComposition base = compose(s);
    // Every frame from 1 s on fails.
    const VideoComposition video
        = CompositionBuilder::videoComposition(base, s, std::make_shared<RendererFailingFrom>(1.0), false);
    for (const fs::path& dest : {kept, folder / "fresh.mp4"}) {
        SCOPED_TRACE(dest.filename().string());
        ProgressLog log;
        LogCapture logged;
        try {
            CompositionBuilder::exportMP4(base, video, s, dest, std::nullopt, log.callback());
            ADD_FAILURE() << "no error";
        } catch (const QuorbelError& e) {
            EXPECT_EQ(e.message(), "Export stopped while reading the take.");
        }
        // What really stopped it is kept in the log.
        EXPECT_NE(logged.text().find("[Quorbel] Export: Export stopped while reading the take. Cause: The frame "
                                     "could not be drawn."),
                  std::string::npos)
            << logged.text();
        ASSERT_FALSE(log.values.empty());
        const double reached = *std::max_element(log.values.begin(), log.values.end());
        // Every frame before 1 s was written, none after.
        EXPECT_GT(reached, 0.45);
        EXPECT_LT(reached, 0.5);
    }
    EXPECT_EQ(readBytes(kept), "an earlier export");
    EXPECT_EQ(filesIn(folder), std::vector<fs::path>{"kept.mp4"});
}

TEST(GifExport, LoopsWithRepeatingDelaysAndThePictures)
{
    QTemporaryDir out;
    const fs::path dest = fs::path(out.path().toStdString()) / "edit.gif";
    EditSettings s = plainSettings();
    s.cuts = {CutRange{QUuid::createUuid(), 2.5, 3.0}}; // 2.5 s kept
    const BaseComposition base = compose(s);
    ProgressLog log;
    CompositionBuilder::exportGIF(base, s, dest, log.callback());

    const GifFile g = parseGif(readBytes(dest));
    EXPECT_EQ(g.width, 854);
    EXPECT_EQ(g.height, 480);
    EXPECT_EQ(g.loop, 0);
    EXPECT_TRUE(g.trailer);
    EXPECT_EQ(g.images, 37);
    ASSERT_EQ(g.delays.size(), 37u);
    for (size_t i = 0; i < g.delays.size(); ++i)
        EXPECT_EQ(g.delays[i], (i % 3 == 1) ? 6 : 7) << "frame " << i;

    // Frame i is the picture at i/15 s: source frame 4i.
    const auto idx = decodedIndices(dest);
    ASSERT_EQ(idx.size(), 37u);
    for (size_t i : {0u, 1u, 2u, 20u, 36u})
        EXPECT_EQ(idx[i], int(4 * i)) << "frame " << i;

    ASSERT_EQ(log.values.size(), 38u);
    EXPECT_DOUBLE_EQ(log.values[36], 0.9);
    EXPECT_EQ(log.values.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(log.values.begin(), log.values.end()));
    EXPECT_EQ(filesIn(dest.parent_path()), std::vector<fs::path>{"edit.gif"});
}

TEST(GifExport, SizesCountsAndDelays)
{
    EXPECT_EQ(CompositionBuilder::gifSize(OutputAspect::wide), std::make_pair(854, 480));
    EXPECT_EQ(CompositionBuilder::gifSize(OutputAspect::classic), std::make_pair(640, 480));
    EXPECT_EQ(CompositionBuilder::gifSize(OutputAspect::square), std::make_pair(480, 480));
    EXPECT_EQ(CompositionBuilder::gifSize(OutputAspect::vertical), std::make_pair(480, 854));
    EXPECT_EQ(CompositionBuilder::gifFrameCount(2.5), 37);
    EXPECT_EQ(CompositionBuilder::gifFrameCount(1.0), 15);
    EXPECT_EQ(CompositionBuilder::gifFrameCount(0.1), 1);
    EXPECT_EQ(CompositionBuilder::gifFrameCount(0), 1);
    EXPECT_EQ(CompositionBuilder::gifFrameCount(NAN), 1);
    int sum = 0;
    for (int i = 0; i < 15; ++i)
        sum += CompositionBuilder::gifDelay(i);
    EXPECT_EQ(sum, 100) << "15 frames last 1 s";
}

TEST(GifExport, CancelKeepsAnExistingFile)
{
    QTemporaryDir out;
    const fs::path dest = fs::path(out.path().toStdString()) / "edit.gif";
    {
        std::ofstream old(dest);
        old << "an earlier export";
    }
    const EditSettings s = plainSettings();
    const BaseComposition base = compose(s);
    std::stop_source cancel;
    ProgressLog log;
    const ExportProgress progress = [&](double p) {
        log.callback()(p);
        if (p > 0.3)
            cancel.request_stop();
    };
    EXPECT_THROW(CompositionBuilder::exportGIF(base, s, dest, progress, cancel.get_token()), CancellationError);
    EXPECT_EQ(readBytes(dest), "an earlier export");
    EXPECT_EQ(filesIn(dest.parent_path()), std::vector<fs::path>{"edit.gif"});
    EXPECT_TRUE(std::none_of(log.values.begin(), log.values.end(), [](double p) { return p >= 0.9; }));
}

// Two lines of text covered on neighbouring rows while a zoom comes in: all
// the while the zoom holds, the lower edge of its picture runs through the
// middle of the upper line, whose cover that picture then holds only in part,
// while the lower line lies outside it. The export goes through, and nothing
// of the text shows in any frame: the screen is flat grey but for stripes two
// pixels wide under the covers, which no frame may show (a cover blurs them
// into a band darker than the grey, which the zoomed frames show along their
// lower edge).
TEST(Mp4Export, CoversCutByAMovingZoomAreHiddenInEveryFrame)
{
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    const fs::path screen = folder / "screen.mov";
    const int top1 = 216, top2 = 238, rows = 14, left = 160, right = 480;
    const QString stripes = QStringLiteral("geq=lum='if((between(Y,%1,%2)+between(Y,%3,%4))*between(X,%5,%6),"
                                           "200*mod(floor(X/2),2),128)':cb=128:cr=128")
                                .arg(top1).arg(top1 + rows - 1).arg(top2).arg(top2 + rows - 1).arg(left).arg(right - 1);
    ffmpeg({"-f", "lavfi", "-i", "color=c=gray:size=640x360:rate=60:duration=2", "-vf", "format=yuv420p," + stripes,
            "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", q(screen)});
    SourceMedia media;
    auto asset = av::Asset::open(screen);
    media.assets = {asset};
    const auto v = asset->tracks(av::MediaKind::video).at(0);
    media.screenVideo = TrackInfo{v, v->range, 0};
    media.duration = 2;
    media.screenSize = {v->naturalSize.width, v->naturalSize.height};

    EditSettings s;
    s.padding = 0;
    s.cornerRadius = 0;
    s.shadow = 0;
    s.exportHeight = 360;
    ZoomSegment zoom;
    zoom.start = 0.1;
    zoom.end = 1.9;
    zoom.scale = 2;
    zoom.centerX = 0.5;
    zoom.centerY = (top1 + rows / 2.0 - 360 / 4.0) / 360; // 2×: the picture is 180 rows high
    zoom.followCursor = false;
    s.zooms = {zoom};
    s.privacy.hideSensitive = true;
    for (const int top : {top1, top2}) {
        PrivacyCover c;
        c.id = c.key = "key:line" + std::to_string(top);
        c.kind = SensitiveKind::key;
        c.start = 0;
        c.end = 2;
        c.frames = {0.0f, float(left) / 640, float(top) / 360, float(right - left) / 640, float(rows) / 360};
        s.privacy.covers.push_back(c);
    }
    const BaseComposition base = CompositionBuilder::build(media, keptSpans(s, media.duration));
    const fs::path dest = folder / "covered.mp4";
    ASSERT_NO_THROW(CompositionBuilder::exportMP4(base, s, dest, std::nullopt, {}));

    auto out = av::Asset::open(dest);
    av::VideoTrackReader r(out->tracks(av::MediaKind::video).at(0), {});
    int frames = 0;
    while (auto f = r.next()) {
        int sharpest = 0; // the largest step between neighbouring pixels
        std::vector<double> rowMeans;
        for (int y = 0; y < f->height(); ++y) {
            const uint8_t* row = f->plane(0) + static_cast<ptrdiff_t>(y) * f->stride(0);
            double sum = 0;
            for (int x = 0; x + 1 < f->width(); ++x) {
                sharpest = std::max(sharpest, std::abs(int(row[4 * x + 1]) - int(row[4 * (x + 1) + 1])));
                sum += row[4 * x + 1];
            }
            rowMeans.push_back(sum / (f->width() - 1));
        }
        EXPECT_LT(sharpest, 40) << "stripes show in frame " << frames;
        if (frames >= 36 && frames < 84) { // 0.6 s to 1.4 s: the zoom holds
            const auto mean = [&](int from, int to) {
                return std::accumulate(rowMeans.begin() + from, rowMeans.begin() + to, 0.0) / (to - from);
            };
            EXPECT_LT(mean(f->height() - 8, f->height()), mean(100, 108) - 8)
                << "no covered line along the lower edge of frame " << frames;
        }
        ++frames;
    }
    EXPECT_EQ(frames, 120);
}
