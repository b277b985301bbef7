#pragma once
// The frame renderer: composes one finished output frame from the screen and
// camera frames of a source time, the take's pointer data and the edit
// document, and keeps the images that do not change from frame to frame in
// caches of its own.
//
// The renderer keeps no reference to a take: everything a frame needs arrives
// in the call, so one renderer serves a preview whose document changes from
// frame to frame. Renders may run on several threads at once; one lock guards
// every cache and is held only to look up or store (images are drawn with it
// released). Two renderers never share a cache.

#include "model/edit_settings.h"
#include "model/frame_layout.h"
#include "model/geometry.h"
#include "model/pointer_data.h"
#include "render/canvas.h"
#include "render/cursor_image.h"
#include "render/text_image_cache.h"
#include "render/video_frame_view.h"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quorbel {

struct BackgroundKey {
    BackgroundSettings background;
    double width = 0, height = 0;
    bool operator==(const BackgroundKey&) const = default;
};

// The card's blurred shade does not depend on the background, so a new
// background reuses it: blurring it is most of a backdrop's cost.
struct BackdropShadeKey {
    double width = 0, height = 0;
    std::optional<RectD> screenRect; // absent when no screen picture is drawn
    float radius = 0;
    double shadow = 0;
    bool operator==(const BackdropShadeKey&) const = default;
};

struct BackdropKey {
    BackgroundSettings background;
    BackdropShadeKey shade;
    bool operator==(const BackdropKey&) const = default;
};

struct CardShadowKey {
    RectD rect;
    float radius = 0;
    bool continuous = false;
    double shadow = 0;
    float m = 0;
    bool operator==(const CardShadowKey&) const = default;
};

struct CursorKey {
    CursorStyle style = CursorStyle::arrow;
    int height = 0; // requested height, fraction dropped
    RGBA accent;
    bool operator==(const CursorKey&) const = default;
};

struct ClickKey {
    ClickStyle style = ClickStyle::ripple;
    int step = 0;   // 0…48
    int radius = 0; // base radius, rounded
    RGBA color;
    bool operator==(const ClickKey&) const = default;
};

struct SmoothRectKey {
    int w = 0, h = 0;
    int radius = 0; // quarter pixels, rounded
    RGBA color;
    bool operator==(const SmoothRectKey&) const = default;
};

// An image drawn into the screen picture (a click effect or the pointer) and
// where it lands, in the picture's y-up pixels.
struct PointerDraw {
    QImage image;
    AxisMap map;
};

struct RenderCacheKeyHash {
    std::size_t operator()(const CursorKey& k) const noexcept;
    std::size_t operator()(const ClickKey& k) const noexcept;
    std::size_t operator()(const SmoothRectKey& k) const noexcept;
};

class FrameRenderer {
public:
    // Dictionary limits: a dictionary holding more entries than this is emptied
    // whole before its next insert.
    static constexpr std::size_t cursorLimit = 32;
    static constexpr std::size_t clickLimit = 256;
    static constexpr std::size_t smoothRectLimit = 64;

    FrameRenderer();
    virtual ~FrameRenderer() = default;
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Makes the lens kernel ahead of its first use: on this thread when `wait`,
    // else queued at low priority. Nothing when it already exists.
    static void warmUp(bool wait);

    // Composes one frame into `into` (its size is the output size). `screen` and
    // `camera` are absent when their tracks give no frame; `hasCamera` keeps the
    // camera's place in the layout even without a camera frame. False when the
    // frame could not be drawn completely: `into` must then not be shown.
    virtual bool render(const VideoFrameView* screen, const VideoFrameView* camera, bool hasCamera, double time,
                        double frameDuration, const PointerData* pointer, const EditSettings& settings,
                        const Canvas& into);
    bool render(const VideoFrameView* screen, const VideoFrameView* camera, bool hasCamera, double time,
                double frameDuration, const PointerData* pointer, const EditSettings& settings, QImage& into);

    // The layout of the frame at `time` with the section blend applied.
    static FrameLayout frameLayout(const EditSettings& settings, bool hasCamera, SizeD outSize, SizeD screenSize,
                                   double time);

    // Image makers, each through its cache. Positions are y-up output pixels.
    // The background covering (0, 0, size); a null image is the empty image.
    QImage background(const BackgroundSettings& background, QSize size);
    PlacedImage cardShadow(const RectD& rect, double radius, bool continuous, double shadow, double m);
    PlacedImage smoothRect(const RectD& rect, double radius, const RGBA& colour);
    std::optional<CursorImage> cursorImage(CursorStyle style, double height, const RGBA& accent);
    std::optional<QImage> clickImage(ClickStyle style, int step, double radius, const RGBA& colour);
    TextImageCache& textImages() { return textCache_; }

    struct CacheCounts {
        std::size_t cursor = 0, click = 0, smoothRect = 0, text = 0;
        bool background = false, backdrop = false, cardShadow = false;
    };
    CacheCounts cacheCounts() const;

private:
    QImage backdrop(const EditSettings& settings, QSize size, const std::optional<RectD>& screenRect,
                    double screenRadius);
    // The backdrop under the card's opaque inside is not copied before the
    // card is drawn: `covered` is set when that inside was drawn over whole.
    // `restore` puts the backdrop back over an area of the frame, for card
    // pixels that are drawn a second time.
    bool drawScreenCard(const Canvas& dst, const VideoFrameView& screen, const RectD& rect, double radius,
                        double time, double frameDuration, const PointerData* pointer, const EditSettings& settings,
                        bool& covered, const std::function<void(const QRect&)>& restore);
    // The click effects and the pointer of `time`, in drawing order.
    std::vector<PointerDraw> pointerDraws(double sw, double sh, double time, const PointerData& pointer,
                                          const EditSettings& settings);
    void drawLens(const Canvas& dst, const RectD& rect, double time, double frameDuration,
                  const EditSettings& settings);
    bool drawCamera(const Canvas& dst, const VideoFrameView& camera, const RectD& cam, double cr, double time,
                    SizeD screenSize, const EditSettings& settings);
    void drawCameraShadow(const Canvas& dst, const RectD& cam, double cr, double time, SizeD screenSize,
                          const EditSettings& settings);
    void drawCameraBorder(const Canvas& dst, const RectD& cam, double cr, const EditSettings& settings);
    bool drawCameraPicture(const Canvas& dst, const VideoFrameView& camera, const RectD& cam, double cr, double time,
                           const EditSettings& settings);
    void drawOverlays(const Canvas& dst, double time, const PointerData* pointer, const EditSettings& settings);

    template <typename Map, typename Key, typename Make>
    auto cachedEntry(Map& map, std::size_t limit, const Key& key, Make&& make) -> decltype(make());

    mutable std::mutex lock_; // the one lock over every cache below
    std::mutex backgroundMaking_; // held while a background is made, never with lock_ held

    std::optional<BackgroundKey> backgroundKey_;
    QImage backgroundImage_;
    bool hasBackground_ = false;
    std::optional<BackdropKey> backdropKey_;
    QImage backdropImage_;
    std::optional<BackdropShadeKey> backdropShadeKey_;
    PlacedImage backdropShade_; // empty when there is no shade
    std::optional<CardShadowKey> cardShadowKey_;
    PlacedImage cardShadowImage_;
    std::unordered_map<CursorKey, CursorImage, RenderCacheKeyHash> cursorCache_;
    std::unordered_map<ClickKey, QImage, RenderCacheKeyHash> clickCache_;
    std::unordered_map<SmoothRectKey, QImage, RenderCacheKeyHash> smoothRects_;
    TextImageCache textCache_ {lock_};
};

} // namespace quorbel
