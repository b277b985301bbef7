#pragma once
// Grabs pictures of the X screen without the pointer (GetImage never draws
// it): a rectangle of the root window, or one window's own contents through
// its Composite pixmap, so a covered window still records what it shows.
// Pictures land in a ring of shared-memory segments (MIT-SHM) and are handed
// out as BGRA frames on that memory, no copy; a segment is reused once every
// frame on it has been released. Without MIT-SHM plain GetImage replies are
// copied into the ring instead.
//
// One grabber belongs to one thread, with its own connection.

#include "platform/av/video_frame.h"
#include "platform/capture/x_connection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorbel::capture {

class ShmRing;

struct GrabResult {
    enum class Status {
        ok,
        ringFull,     // every segment is still held by frames not yet released
        failed,       // this grab failed; the next may work (a window being resized, an unmapped window)
        sourceGone,   // the recorded window no longer exists
    };
    Status status = Status::failed;
    std::shared_ptr<av::VideoFrame> frame; // BGRA (alpha undefined), with status ok
    std::string error;
};

class ScreenGrabber {
public:
    // Opens its own connection to `display` (empty: $DISPLAY). Throws
    // QuorbelError when the server cannot be reached or its pixels are not
    // 32 bits per pixel.
    explicit ScreenGrabber(int ringSize, const std::string& display = {});
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // What to grab: a rectangle of the root (clamped to the root), or the
    // window's own pixmap. Throws QuorbelError when the source is unusable
    // (an empty rectangle, a window that does not exist, no Composite for a
    // window).
    void useRegion(const XRect& region);
    void useWindow(xcb_window_t window);

    // Paints over every visible window of this process inside the region
    // with what lies below it (the other windows' Composite pixmaps, in
    // stacking order), so the recorder's own panels stay out of the picture.
    // Needs Composite; without it this is a no-op and `hidesOwnWindows()` is
    // false.
    void hideOwnWindows(bool on);
    bool hidesOwnWindows() const { return hideOwn_; }

    GrabResult grab();

    // Makes every free segment of the ring ready for pictures of the current
    // size: allocated, mapped here and written once by the server, so no
    // picture of a take waits for shared memory to be made or its pages to be
    // faulted in. Throws QuorbelError when the memory cannot be had.
    void prepareRing();

    bool usesSharedMemory() const;
    XConnection& connection() { return x_; }
    // The size of the pictures grab() gives right now.
    int width() const { return size_.width; }
    int height() const { return size_.height; }

private:
    bool nameWindowPixmap();
    void eraseOwnWindows(av::VideoFrame& frame);
    bool fetchInto(xcb_drawable_t drawable, int x, int y, int w, int h, uint8_t* dst, int dstStride,
                   std::string& error, bool& gone);
    // Reads the current source into the ring's slot `index`.
    bool fetchSlot(xcb_drawable_t drawable, int index, std::string& error, bool& gone);

    XConnection x_;
    std::shared_ptr<ShmRing> ring_;
    bool composite_ = false;
    bool hideOwn_ = false;
    enum class Mode { none, region, window } mode_ = Mode::none;
    XRect region_;
    XRect size_;
    xcb_window_t window_ = 0;
    xcb_pixmap_t pixmap_ = 0;
    uint32_t pid_ = 0;
    std::vector<uint8_t> scratch_;
    // Whether a top-level window is this process's; looked up once per window.
    std::map<xcb_window_t, bool> owned_;
};

} // namespace quorbel::capture
