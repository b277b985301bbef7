#include "app/thumbnail_loader.h"

#include "platform/av/asset.h"
#include "platform/av/cpu_count.h"
#include "platform/av/image_generator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <cmath>
#include <exception>

namespace quorbel {

namespace {

constexpr int maxThumbnailWidth = 480;
constexpr int maxThumbnailHeight = 300;

// The reading threads, and the object their results are posted through. It is
// a child of the application, so its threads are waited for before the
// application goes away; results posted while it is being destroyed are
// discarded with it.
class ThumbnailPool : public QObject {
public:
    ThumbnailPool() : QObject(QCoreApplication::instance())
    {
        threads.setMaxThreadCount(av::availableCpuCount());
    }
    ~ThumbnailPool() override
    {
        threads.clear();
        threads.waitForDone();
    }

    static ThumbnailPool& instance()
    {
        static QPointer<ThumbnailPool> pool;
        if (!pool)
            pool = new ThumbnailPool;
        return *pool;
    }

    QThreadPool threads;
};

} // namespace

Thumbnail readThumbnail(const std::filesystem::path& movie)
{
    Thumbnail out;
    std::shared_ptr<const av::Asset> asset;
    try {
        asset = av::Asset::open(movie);
        out.seconds = asset->duration().durationSeconds();
    } catch (const std::exception&) {
        return out;
    }
    try {
        const auto tracks = asset->tracks(av::MediaKind::video);
        if (tracks.empty())
            return out;
        av::ImageGenerator::Options options;
        options.maxWidth = maxThumbnailWidth;
        options.maxHeight = maxThumbnailHeight;
        options.applyTransform = true;
        av::ImageGenerator generator(tracks.front(), options);
        // The first key frame from 0.5 s on is one decode away; without one,
        // the frame on screen at 0.5 s (decoded from the key frame before it).
        av::VideoFramePtr frame = generator.keyImageAtOrAfter(thumbnailTicks);
        if (!frame)
            frame = generator.imageAt(thumbnailTicks);
        if (!frame)
            return out;
        const QImage view(frame->plane(0), frame->width(), frame->height(), frame->stride(0),
                          QImage::Format_ARGB32_Premultiplied);
        out.image = view.copy();
    } catch (const std::exception&) {
        // A frame that cannot be read leaves the length as it was read.
    }
    return out;
}

QString durationText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 9.0e15)
        return {};
    const auto whole = static_cast<long long>(std::round(seconds));
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

ThumbnailLoader::ThumbnailLoader(QObject* parent) : QObject(parent) {}

ThumbnailLoader::~ThumbnailLoader()
{
    if (pending_)
        pending_->store(false);
}

void ThumbnailLoader::load(const std::filesystem::path& movie)
{
    if (!image_.isNull() || pending_)
        return;
    auto pending = std::make_shared<std::atomic<bool>>(true);
    pending_ = pending;
    // The pool outlives every read it runs (its destructor waits for them), so
    // its object can carry the result back to the GUI thread.
    ThumbnailPool* pool = &ThumbnailPool::instance();
    QPointer<ThumbnailLoader> self(this);
    pool->threads.start([movie, pending, self = std::move(self), pool]() mutable {
        if (!pending->load())
            return; // the card went away before its turn
        Thumbnail result = readThumbnail(movie);
        if (!pending->load())
            return;
        QMetaObject::invokeMethod(
            pool,
            [self = std::move(self), pending, result = std::move(result)] {
                if (self && pending->load())
                    self->publish(result);
            },
            Qt::QueuedConnection);
    });
}

void ThumbnailLoader::publish(const Thumbnail& result)
{
    pending_.reset();
    if (result.seconds) {
        const QString text = quorbel::durationText(*result.seconds);
        if (!text.isEmpty() && text != durationText_) {
            durationText_ = text;
            emit durationTextChanged();
        }
    }
    if (!result.image.isNull()) {
        image_ = result.image;
        emit imageChanged();
    }
    emit loaded();
}

} // namespace quorbel
