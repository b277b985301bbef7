#include "selfcheck/preview_checks.h"

#include "editor/model/preview_compositing.h"
#include "media/music_media.h"
#include "media/proxy.h"
#include "media/source_media.h"
#include "model/edit_settings.h"
#include "model/recording_meta.h"
#include "pipeline/composition_builder.h"
#include "pipeline/music_mix.h"
#include "pipeline/video_composition.h"
#include "pipeline/video_composition_reader.h"
#include "platform/av/asset.h"
#include "platform/av/image_generator.h"
#include "platform/av/player.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/take_document.h"

#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorbel::Bench {

namespace {

// A pause of the check that leaves the main thread to its event loop.
void sleepMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Seeks exactly and waits for the picture of that time (or for a minute, so a
// check never hangs).
void seekAndWait(av::Player& player, double seconds)
{
    bool done = false;
    player.seek(seconds, [&done](bool) { done = true; });
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done && std::chrono::steady_clock::now() < until)
        sleepMs(5);
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<av::PlayerItem> previewItem(const BaseComposition& base, const EditSettings& settings)
{
    auto item = std::make_shared<av::PlayerItem>(*base.composition);
    item->setVideoComposition(std::make_shared<PreviewCompositing>(
        CompositionBuilder::videoComposition(base, settings, std::make_shared<FrameRenderer>(), true),
        std::make_shared<QuorbelCompositor>()));
    return item;
}

std::string tracksText(const av::Composition& composition)
{
    std::string text;
    for (const auto& track : composition.allTracks()) {
        if (!text.empty())
            text += " ";
        text += track.kind() == av::MediaKind::video ? "vide:" : "soun:";
        text += fixed(av::secondsFromTicks(track.timeRange().end()), 1);
    }
    return text;
}

std::string statusText(const av::PlayerItem& item)
{
    const std::string error = item.error();
    return "status=" + std::to_string(static_cast<int>(item.status())) + " error=" + (error.empty() ? "none" : error);
}

void previewPass(const Recording& take, const TakeDocument& doc, const SourceMedia& media,
                 const std::vector<Span>& spans, bool withMusic)
{
    BaseComposition base = CompositionBuilder::build(media, spans);
    if (withMusic && doc.settings.music) {
        const MusicMedia music = MusicMedia::loadFromTake(take, doc.settings.music->file);
        CompositionBuilder::addMusic(music, *doc.settings.music, media.duration, base);
    }
    auto item = previewItem(base, doc.settings);
    if (withMusic)
        item->setAudioMix(CompositionBuilder::audioMix(base, doc.settings.music, media.duration, {}));
    av::Player player;
    player.setMuted(true);
    player.replaceCurrentItem(item);
    for (int poll = 0; poll < 100 && item->status() == av::PlayerItem::Status::unknown; ++poll)
        sleepMs(50);
    say("previewcheck: music=" + std::string(withMusic ? "true" : "false") + " spans=" + std::to_string(spans.size())
        + " duration=" + fixed(base.durationSeconds(), 2) + " tracks=[" + tracksText(*base.composition) + "] "
        + statusText(*item));

    const double point = doc.settings.cuts.empty() ? 60.0 : doc.settings.cuts.front().start;
    const double from = CompositionBuilder::outputTime(base.timeMap.spans(), point) - 2.0;
    seekAndWait(player, from);
    player.play();
    std::uint64_t seen = player.latestFrame().serial;
    int frames = 0;
    for (int round = 0; round < 60; ++round) {
        sleepMs(50);
        const std::uint64_t serial = player.latestFrame().serial;
        if (serial != seen)
            ++frames;
        seen = serial;
    }
    player.pause();
    say("previewcheck: played from " + fixed(from, 1) + "s to " + fixed(player.currentTime(), 1) + "s, frames "
        + std::to_string(frames) + ", " + statusText(*item));
}

// The mean time of 20 exact seeks spread over the output, milliseconds.
double seekMilliseconds(const BaseComposition& base, const EditSettings& settings)
{
    av::Player player;
    player.setMuted(true);
    player.replaceCurrentItem(previewItem(base, settings));
    const double D = base.durationSeconds();
    const double start = wallSeconds();
    for (int k = 0; k < 20; ++k) {
        const int slot = (7 * k) % 20;
        seekAndWait(player, D * (slot + 0.5) / 20);
    }
    return (wallSeconds() - start) / 20 * 1000;
}

// Frames per second of reading the composed frames of 20 s from min(D / 3, 60) s.
std::pair<double, int> playbackRead(const BaseComposition& base, const EditSettings& settings)
{
    VideoComposition vc = CompositionBuilder::videoComposition(base, settings, std::make_shared<FrameRenderer>(), true);
    const int64_t from = av::ticksOrZero(std::min(base.durationSeconds() / 3, 60.0));
    const int64_t to = std::min(from + 20 * av::kTimescale, base.composition->duration());
    std::vector<int64_t> times;
    for (int64_t t : VideoCompositionReader::frameTimes(to, vc.frameDurationTicks()))
        if (t >= from)
            times.push_back(t);
    VideoCompositionReader reader(*base.composition, std::move(vc), std::move(times));
    reader.start();
    const double start = wallSeconds();
    int count = 0;
    while (reader.next())
        ++count;
    const double took = wallSeconds() - start;
    return {took > 0 ? count / took : 0, count};
}

template <typename Body>
void guarded(const char* check, const Completion& done, Body body)
{
    try {
        body();
    } catch (const std::exception& error) {
        reportFailure(check, error);
    } catch (...) {
        reportFailure(check, "an unexpected error");
    }
    done();
}

} // namespace

QImage frame(const std::filesystem::path& movie, double seconds, int fit)
{
    const auto asset = av::Asset::open(movie);
    const auto videos = asset->tracks(av::MediaKind::video);
    if (videos.empty())
        throw QuorbelError(movie.filename().string() + " has no video.");
    av::ImageGenerator generator(videos.front(), av::ImageGenerator::Options {fit, fit, false, 1});
    const av::VideoFramePtr picture = generator.imageAt(av::ticksOrZero(seconds));
    if (!picture)
        throw QuorbelError("There is no picture at " + fixed(seconds, 1) + " s in " + movie.filename().string() + ".");
    const QImage wrapped(picture->plane(0), picture->width(), picture->height(), picture->stride(0),
                         QImage::Format_ARGB32_Premultiplied);
    return wrapped.copy(); // the frame's memory goes with it
}

QImage pixels(const QImage& picture)
{
    QImage sample(160, 90, QImage::Format_RGBA8888_Premultiplied);
    sample.fill(Qt::transparent);
    QPainter painter(&sample);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, 160, 90), picture);
    painter.end();
    return sample;
}

double meanDifference(const QImage& a, const QImage& b)
{
    const qsizetype size = a.sizeInBytes();
    const qsizetype common = std::min(size, b.sizeInBytes());
    const uchar* pa = a.constBits();
    const uchar* pb = b.constBits();
    long long sum = 0;
    for (qsizetype i = 0; i < common; ++i)
        sum += std::abs(int(pa[i]) - int(pb[i]));
    return size > 0 ? static_cast<double>(sum) / static_cast<double>(size) : 0;
}

void previewCheck(const Recording& take, const Completion& done)
{
    guarded("previewcheck", done, [&] {
        const TakeDocument doc = readTakeDocument(take);
        // Always the full-size screen video, never the editing copy.
        const SourceMedia media = SourceMedia::load(take, doc.meta, doc.settings.noiseReduction, false);
        const std::vector<Span> spans = keptSpans(doc.settings, media.duration);
        previewPass(take, doc, media, spans, false);
        previewPass(take, doc, media, spans, true);
    });
}

void proxyCheck(const Recording& take, const Completion& done)
{
    guarded("proxycheck", done, [&] {
        const double started = wallSeconds();
        Proxy::make(take);
        std::error_code error;
        const auto size = std::filesystem::file_size(take.folder / "proxy.mov", error);
        const double made = wallSeconds() - started;
        say("proxycheck: made in " + fixed(made, 1) + "s, " + fixed(error ? 0.0 : double(size) / 1'000'000, 0)
            + " MB");

        const TakeDocument doc = readTakeDocument(take);
        const SourceMedia media = SourceMedia::load(take, doc.meta, false, false);
        for (const double t : {5.0, media.duration / 2, media.duration - 3.0}) {
            const QImage screen = pixels(frame(take.folder / "screen.mov", t));
            const QImage copy = pixels(frame(take.folder / "proxy.mov", t));
            say("proxycheck: frame at " + fixed(t, 1) + "s, mean difference " + fixed(meanDifference(screen, copy), 2)
                + " / 255");
        }

        for (const bool proxy : {false, true}) {
            const SourceMedia pass = SourceMedia::load(take, doc.meta, false, proxy);
            const BaseComposition base = CompositionBuilder::build(pass, keptSpans(doc.settings, pass.duration));
            const double seek = seekMilliseconds(base, doc.settings);
            const auto [fps, count] = playbackRead(base, doc.settings);
            say("proxycheck: " + std::string(pass.usesProxy ? "copy" : "original") + ": seek " + fixed(seek, 0)
                + " ms each, playback " + fixed(fps, 0) + " fps (" + std::to_string(count) + " frames)");
        }
    });
}

} // namespace quorbel::Bench
