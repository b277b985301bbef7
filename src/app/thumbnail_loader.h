#pragma once
// What a take card shows of its screen movie: the length as "m:ss" and one
// small frame. The movie is read on a pool of worker threads sized to the
// processors; results are published on the GUI thread, and dropped when the
// loader is gone by then.

#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

namespace quorbel {

// A card shows the first key frame at or after 0.5 s (300 ticks of 1/600 s),
// or, when none follows, the frame on screen at 0.5 s.
constexpr int64_t thumbnailTicks = 300;

struct Thumbnail {
    std::optional<double> seconds; // the movie's length, when it could be read
    QImage image;                  // null when no frame could be read
};

// Reads the length of `movie` and its thumbnail frame, turned upright and
// fitted into 480 × 300. Never throws: what cannot be read stays empty.
Thumbnail readThumbnail(const std::filesystem::path& movie);

// Whole seconds (halves away from zero) as "%d:%02d"; minutes never wrap into
// hours (75 minutes read 75:00). Empty for a length that is not a finite,
// non-negative number of countable seconds.
QString durationText(double seconds);

class ThumbnailLoader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationTextChanged)
public:
    explicit ThumbnailLoader(QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    const QImage& image() const { return image_; }
    const QString& durationText() const { return durationText_; }
    bool isLoading() const { return static_cast<bool>(pending_); }

    // Starts reading `movie` unless an image is already there or a read is
    // under way; returns at once. A length that cannot be read leaves the text
    // as it was; a frame that cannot be read leaves no image.
    void load(const std::filesystem::path& movie);

signals:
    void imageChanged();
    void durationTextChanged();
    // Both parts of a read have been published.
    void loaded();

private:
    void publish(const Thumbnail& result);

    QImage image_;
    QString durationText_;
    // Set while a read runs; the worker skips a read whose loader is gone.
    std::shared_ptr<std::atomic<bool>> pending_;
};

} // namespace quorbel
