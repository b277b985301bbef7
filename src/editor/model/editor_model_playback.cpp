// Playback and the live preview: the composition and player item built from
// the kept spans, the look swapped in place, seeks chased one at a time, the
// playhead in both timelines and the geometry of the preview picture.

#include "editor/model/editor_model.h"

#include "editor/model/preview_compositing.h"
#include "media/screen_crop.h"
#include "model/focus_path.h"
#include "model/frame_layout.h"
#include "pipeline/music_mix.h"
#include "pipeline/video_composition.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quorbel {

std::shared_ptr<av::VideoCompositing> EditorModel::previewComposition(const BaseComposition& base)
{
    VideoComposition vc = CompositionBuilder::videoComposition(base, settings(), renderer_, true, resolvedZooms());
    const QSize picture = previewPictureSize();
    vc.renderWidth = picture.width();
    vc.renderHeight = picture.height();
    return std::make_shared<PreviewCompositing>(std::move(vc), compositor_);
}

QSize EditorModel::previewPictureSize() const
{
    // A picture drawn larger than the view shows it would only be scaled down
    // again on screen: most of the renderer's work grows with its pixels.
    const auto size = CompositionBuilder::renderSize(settings().aspect, settings().exportHeight, true);
    const auto [w, h] = CompositionBuilder::fittedRenderSize(
        size, {previewViewSize_.width(), previewViewSize_.height()});
    return {w, h};
}

void EditorModel::setPreviewViewSize(QSize devicePixels)
{
    if (devicePixels == previewViewSize_)
        return;
    const QSize before = previewPictureSize();
    previewViewSize_ = devicePixels;
    if (previewPictureSize() != before)
        applyVideoComposition();
}

void EditorModel::rebuildComposition()
{
    if (tornDown_ || !source_)
        return;
    const std::vector<Span> spans = keptSpans(settings(), duration_);
    if (spans.empty())
        return; // the previous composition and item stay
    ++rebuilds_;
    const bool wasRunning = player_->rate() != 0;
    BaseComposition base;
    try {
        base = CompositionBuilder::build(*source_, spans);
    } catch (const QuorbelError& e) {
        setErrorMessage(QString::fromStdString(e.message()));
        return;
    } catch (const std::exception& e) {
        setErrorMessage(QString::fromUtf8(e.what()));
        return;
    }
    if (music_ && settings().music)
        CompositionBuilder::addMusic(*music_, *settings().music, duration_, base);
    base_ = base;
    spans_ = spans;
    publish(outputDuration_, std::max(0.1, base.durationSeconds()), &EditorModel::outputDurationChanged);

    auto item = std::make_shared<av::PlayerItem>(*base.composition);
    item->setAudioMix(currentAudioMix());
    item->setVideoComposition(previewComposition(base));
    player_->replaceCurrentItem(item); // the player pauses at the item's end
    disconnect(endObserver_);
    endObserver_ = connect(player_, &av::Player::playedToEnd, this, [this] {
        if (isPlaying_)
            publish(isPlaying_, false, &EditorModel::isPlayingChanged);
    });
    seek(clock_->time());
    if (wasRunning)
        player_->play();
}

void EditorModel::applyVideoComposition()
{
    if (tornDown_ || !base_)
        return;
    const auto item = player_->currentItem();
    if (!item)
        return;
    // While paused the player draws the picture on screen again with the new
    // look from the source pictures it kept: no seek is needed.
    item->setVideoComposition(previewComposition(*base_));
}

std::optional<av::AudioMix> EditorModel::currentAudioMix() const
{
    if (!base_)
        return std::nullopt;
    return CompositionBuilder::audioMix(*base_, settings().music, duration_, voice_);
}

TimeMap EditorModel::timeMap() const
{
    if (base_)
        return base_->timeMap;
    return TimeMap({Span {0, duration_}});
}

double EditorModel::outputTime() const
{
    return CompositionBuilder::outputTime(timeMap().spans(), clock_->time());
}

void EditorModel::seek(double t)
{
    if (!std::isfinite(t))
        t = 0;
    t = std::min(t, duration_);
    const TimeMap map = timeMap();
    const auto& spans = map.spans();
    double playhead = 0;
    double out = 0;
    if (!(base_ && spans.empty())) {
        t = std::max(t, 0.0);
        out = CompositionBuilder::outputTime(spans, t);
        const bool kept
            = std::any_of(spans.begin(), spans.end(), [&](const Span& s) { return s.start <= t && t <= s.end; });
        playhead = kept ? t : map.source(out);
    }
    clock_->setTime(playhead);
    updateCurrentWord();
    chaseSeek(out);
}

void EditorModel::chaseSeek(double outputSeconds)
{
    pendingSeek_ = outputSeconds;
    if (seekInFlight_)
        return; // the running seek picks the newest target up when it completes
    startPendingSeek();
}

void EditorModel::startPendingSeek()
{
    const double target = *pendingSeek_;
    pendingSeek_.reset();
    seekInFlight_ = true;
    // Whether it finished or gave way to another, the next one may start.
    player_->seek(target, [model = QPointer<EditorModel>(this)](bool) {
        if (!model)
            return;
        model->seekInFlight_ = false;
        if (model->pendingSeek_)
            model->startPendingSeek();
    });
}

void EditorModel::togglePlay()
{
    if (player_->rate() != 0) {
        pause();
        return;
    }
    if (outputTime() >= outputDuration_ - 0.05)
        seek(spans_.empty() ? 0 : spans_.front().start);
    player_->play();
    publish(isPlaying_, true, &EditorModel::isPlayingChanged);
}

void EditorModel::pause()
{
    player_->pause();
    publish(isPlaying_, false, &EditorModel::isPlayingChanged);
}

void EditorModel::installTimeObserver()
{
    delete timeObserver_;
    timeObserver_ = new QTimer(this);
    timeObserver_->setTimerType(Qt::PreciseTimer);
    timeObserver_->setInterval(1000 / 30);
    connect(timeObserver_, &QTimer::timeout, this, &EditorModel::timeObserved);
    timeObserver_->start();
}

void EditorModel::timeObserved()
{
    double t = player_->currentTime();
    if (!std::isfinite(t))
        t = 0;
    const bool running = player_->rate() != 0;
    if (running) {
        clock_->setTime(timeMap().source(t));
        updateCurrentWord();
    }
    if (isPlaying_ != running)
        publish(isPlaying_, running, &EditorModel::isPlayingChanged);
}

void EditorModel::updateCurrentWord()
{
    std::optional<std::int64_t> found;
    if (transcript_) {
        const auto& words = transcript_->words;
        const double t = clock_->time();
        // The word begun last by the playhead, both its ends included: where
        // recognised words touch, or one's end lies a rounding error past the
        // next one's start, the word just begun is the one spoken, as in the
        // captions. The player keeps time in ticks, so a playhead sent to a
        // word's start can come back up to half a tick before it.
        const double reach = t + av::secondsFromTicks(1);
        const auto after = std::upper_bound(words.begin(), words.end(), reach,
                                            [](double at, const TranscriptWord& w) { return at < w.start; });
        if (after != words.begin() && t <= std::prev(after)->end)
            found = std::prev(after)->id;
    }
    if (wordTracker_->currentWord() != found)
        wordTracker_->setCurrentWord(found);
}

double EditorModel::shownPictureTime() const
{
    if (player_->rate() != 0)
        return clock_->time();
    // A running seek brings the picture of the playhead's tick.
    if (seekInFlight_)
        return std::min(clock_->time(), timeMap().source(av::secondsFromTicks(av::ticksOrZero(outputTime()))));
    const av::ShownFrame shown = player_->latestFrame();
    return shown.frame ? timeMap().source(av::secondsFromTicks(shown.outputTicks)) : clock_->time();
}

std::vector<ZoomSegment> EditorModel::resolvedZooms()
{
    // The same paths as withFocusPaths gives the export (one bound over all of
    // them), but a zoom that did not change keeps its counted length and, while
    // the document's stride stays, its path: an edit of one zoom recounts one.
    const double ramp = settings().zoomRamp;
    std::vector<ZoomSegment> zooms = settings().zooms;
    std::stable_sort(zooms.begin(), zooms.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    const PointerData* pointer = source_ ? source_->pointer.get() : nullptr;
    std::vector<const FocusEntry*> hits(zooms.size(), nullptr);
    std::vector<std::size_t> lengths(zooms.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < zooms.size(); ++i) {
        const auto hit = focusCache_.constFind(zooms[i].id);
        if (hit != focusCache_.cend() && hit->zoom == zooms[i] && hit->ramp == ramp)
            hits[i] = &*hit;
        lengths[i] = hits[i] ? hits[i]->length : focusPathLength(zooms[i], pointer, ramp);
        total += lengths[i];
    }
    const std::size_t stride = focusPathStride(total);
    QHash<QUuid, FocusEntry> cache;
    std::vector<ZoomSegment> out;
    out.reserve(zooms.size());
    for (std::size_t i = 0; i < zooms.size(); ++i) {
        ZoomSegment resolved = hits[i] && hits[i]->stride == stride ? hits[i]->resolved
                                                                     : withFocusPath(zooms[i], pointer, ramp, stride);
        cache.insert(zooms[i].id, FocusEntry {zooms[i], ramp, lengths[i], stride, resolved});
        out.push_back(std::move(resolved));
    }
    focusCache_ = std::move(cache);
    return out;
}

RectD EditorModel::visibleCrop(const RectD& rect)
{
    const bool lens = settings().zoomStyle == ZoomStyle::lens;
    ZoomState zoom;
    if (!lens) {
        const auto zooms = resolvedZooms();
        zoom = zoomState(clock_->time(), zooms, settings().zoomRamp);
    }
    std::optional<PointD> pan;
    if (settings().smartVertical && settings().aspect == OutputAspect::vertical && !lens && source_ && source_->pointer)
        pan = source_->pointer->panPosition(clock_->time());
    return screenCrop(SizeD {screenSize_.width(), screenSize_.height()}, rect, zoom, pan);
}

std::optional<PreviewMapping> EditorModel::previewMapping(QSizeF viewSize)
{
    const auto [w, h] = CompositionBuilder::baseSize(settings().aspect);
    const CameraLayout layout = hasCamera_ ? settings().camera.layout : CameraLayout::hidden;
    const SizeD screen {screenSize_.width(), screenSize_.height()};
    const FrameLayout frame = FrameLayout::base(settings(), layout, SizeD {double(w), double(h)}, screen);
    if (!frame.screenRect)
        return std::nullopt;
    PreviewMapping m;
    m.scale = std::min(viewSize.width() / w, viewSize.height() / h);
    m.offsetX = (viewSize.width() - w * m.scale) / 2;
    m.offsetY = (viewSize.height() - h * m.scale) / 2;
    m.outHeight = h;
    m.screenRect = *frame.screenRect;
    m.crop = visibleCrop(m.screenRect);
    m.screenSize = screen;
    return m;
}

PointD PreviewMapping::toScreen(PointD v) const
{
    const RectD& R = screenRect;
    const RectD& C = crop;
    const double X = (((v.x - offsetX) / scale - R.x) / R.w * C.w + C.x) / screenSize.w;
    const double Y = 1 - ((outHeight - (v.y - offsetY) / scale - R.y) / R.h * C.h + C.y) / screenSize.h;
    return {X, Y};
}

PointD PreviewMapping::toView(PointD p) const
{
    const RectD& R = screenRect;
    const RectD& C = crop;
    const double x = (((p.x * screenSize.w - C.x) / C.w) * R.w + R.x) * scale + offsetX;
    const double y = (outHeight - ((((1 - p.y) * screenSize.h - C.y) / C.h) * R.h + R.y)) * scale + offsetY;
    return {x, y};
}

} // namespace quorbel
