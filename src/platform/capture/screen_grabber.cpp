#include "platform/capture/screen_grabber.h"

#include "platform/av/av_support.h"

#include <xcb/composite.h>
#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace quorbel::capture {

// The segments pictures are grabbed into. Shared with the frames handed out:
// a frame's buffer keeps the ring alive and marks its segment free again when
// the last reference to the frame goes.
class ShmRing : public std::enable_shared_from_this<ShmRing> {
public:
    struct Slot {
        int shmid = -1;
        uint8_t* memory = nullptr;
        size_t capacity = 0;
        xcb_shm_seg_t segment = 0;
        std::atomic<bool> held {false};
    };

    ShmRing(xcb_connection_t* c, int size, bool shared) : c_(c), shared_(shared), slots_(static_cast<size_t>(size)) {}
    ~ShmRing()
    {
        for (auto& s : slots_)
            release(s);
    }

    bool shared() const { return shared_; }

    // A free slot of at least `bytes`, marked held; -1 when every slot is
    // held. `made`: whether its memory was made for this call.
    int acquire(size_t bytes, bool* made = nullptr)
    {
        for (size_t i = 0; i < slots_.size(); ++i) {
            Slot& s = slots_[i];
            bool expected = false;
            if (!s.held.compare_exchange_strong(expected, true))
                continue;
            const bool small = s.capacity < bytes;
            if (small && !grow(s, bytes)) {
                s.held = false;
                throw QuorbelError("Couldn't get memory to hold a screen picture.");
            }
            if (made)
                *made = small;
            return static_cast<int>(i);
        }
        return -1;
    }
    Slot& slot(int i) { return slots_[static_cast<size_t>(i)]; }
    int size() const { return static_cast<int>(slots_.size()); }

    // A frame on the slot's memory; the slot is free again once it is gone.
    std::shared_ptr<av::VideoFrame> frame(int index, int width, int height)
    {
        struct Hold {
            std::shared_ptr<ShmRing> ring;
            int index;
        };
        Slot& s = slot(index);
        auto* hold = new Hold {shared_from_this(), index};
        AVBufferRef* buffer = av_buffer_create(
            s.memory, static_cast<int>(std::min<size_t>(s.capacity, INT32_MAX)),
            [](void* opaque, uint8_t*) {
                auto* h = static_cast<Hold*>(opaque);
                h->ring->slot(h->index).held = false;
                delete h;
            },
            hold, 0);
        if (!buffer) {
            delete hold;
            s.held = false;
            throw av::MediaError("Out of memory for a screen picture.");
        }
        av::FramePtr f = av::makeFrame();
        f->format = AV_PIX_FMT_BGRA;
        f->width = width;
        f->height = height;
        f->data[0] = s.memory;
        f->linesize[0] = width * 4;
        f->buf[0] = buffer;
        return av::VideoFrame::wrap(f.get(), av::PixelFormat::bgra, av::ColorRange::full, av::ColorMatrix::bt709);
    }

private:
    bool grow(Slot& s, size_t bytes)
    {
        release(s);
        if (!shared_) {
            s.memory = static_cast<uint8_t*>(std::malloc(bytes));
            s.capacity = s.memory ? bytes : 0;
            return s.memory != nullptr;
        }
        s.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (s.shmid < 0)
            return false;
        void* at = shmat(s.shmid, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1)) {
            shmctl(s.shmid, IPC_RMID, nullptr);
            s.shmid = -1;
            return false;
        }
        s.memory = static_cast<uint8_t*>(at);
        s.capacity = bytes;
        s.segment = xcb_generate_id(c_);
        xcb_generic_error_t* error = xcb_request_check(c_, xcb_shm_attach_checked(c_, s.segment, s.shmid, 0));
        // Marked for removal at once: the segment disappears with its last
        // user, also when the process is killed.
        shmctl(s.shmid, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(s.memory);
            s.memory = nullptr;
            s.capacity = 0;
            s.shmid = -1;
            s.segment = 0;
            return false;
        }
        return true;
    }

    void release(Slot& s)
    {
        if (shared_ && s.memory) {
            xcb_shm_detach(c_, s.segment);
            shmdt(s.memory);
        } else if (s.memory) {
            std::free(s.memory);
        }
        s.memory = nullptr;
        s.capacity = 0;
        s.shmid = -1;
        s.segment = 0;
    }

    xcb_connection_t* c_;
    bool shared_;
    std::vector<Slot> slots_;
};

namespace {

bool isGoneError(const xcb_generic_error_t* e)
{
    return e && (e->error_code == XCB_DRAWABLE || e->error_code == XCB_WINDOW || e->error_code == XCB_PIXMAP);
}

std::string xError(const char* what, const xcb_generic_error_t* e)
{
    return std::string(what) + " (X error " + std::to_string(e ? e->error_code : 0) + ")";
}

} // namespace

ScreenGrabber::ScreenGrabber(int ringSize, const std::string& display) : x_(display), pid_(static_cast<uint32_t>(getpid()))
{
    const xcb_setup_t* setup = xcb_get_setup(x_.get());
    bool thirtyTwo = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == x_.screen()->root_depth)
            thirtyTwo = it.data->bits_per_pixel == 32;
    if (!thirtyTwo || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        throw QuorbelError("This X display's pixel format (depth " + std::to_string(x_.screen()->root_depth)
                           + ") can't be recorded.");
    bool shm = false;
    if (x_.hasExtension(&xcb_shm_id)) {
        XReply<xcb_shm_query_version_reply_t> v(
            xcb_shm_query_version_reply(x_.get(), xcb_shm_query_version(x_.get()), nullptr));
        shm = v != nullptr;
    }
    if (x_.hasExtension(&xcb_composite_id)) {
        XReply<xcb_composite_query_version_reply_t> v(
            xcb_composite_query_version_reply(x_.get(), xcb_composite_query_version(x_.get(), 0, 2), nullptr));
        composite_ = v && (v->major_version > 0 || v->minor_version >= 2);
    }
    ring_ = std::make_shared<ShmRing>(x_.get(), std::max(1, ringSize), shm);
}

ScreenGrabber::~ScreenGrabber()
{
    if (pixmap_)
        xcb_free_pixmap(x_.get(), pixmap_);
    xcb_flush(x_.get());
}

bool ScreenGrabber::usesSharedMemory() const
{
    return ring_->shared();
}

void ScreenGrabber::useRegion(const XRect& region)
{
    const XRect r = region.intersected(x_.rootRect());
    if (r.isEmpty())
        throw QuorbelError("The area to record lies outside the screen.");
    mode_ = Mode::region;
    region_ = r;
    size_ = {0, 0, r.width, r.height};
}

void ScreenGrabber::useWindow(xcb_window_t window)
{
    if (!composite_)
        throw QuorbelError("This X server can't record a single window (it has no Composite extension).");
    xcb_connection_t* c = x_.get();
    xcb_generic_error_t* e = xcb_request_check(
        c, xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    if (e && !(e->error_code == XCB_ACCESS)) { // BadAccess: already redirected by a compositor, which is fine
        std::free(e);
        throw QuorbelError("That window is no longer available.");
    }
    std::free(e);
    mode_ = Mode::window;
    window_ = window;
    if (!nameWindowPixmap())
        throw QuorbelError("That window is no longer available.");
}

bool ScreenGrabber::nameWindowPixmap()
{
    xcb_connection_t* c = x_.get();
    XReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr));
    if (!g)
        return false;
    if (pixmap_)
        xcb_free_pixmap(c, pixmap_);
    pixmap_ = xcb_generate_id(c);
    xcb_generic_error_t* e = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window_, pixmap_));
    if (e) {
        std::free(e);
        pixmap_ = 0;
        return false;
    }
    // The pixmap holds the border too; the picture is the inside.
    region_ = {g->border_width, g->border_width, g->width, g->height};
    size_ = {0, 0, g->width, g->height};
    return true;
}

void ScreenGrabber::hideOwnWindows(bool on)
{
    hideOwn_ = on && composite_;
    if (hideOwn_) {
        // Every top-level gets a pixmap of its own; the server still paints
        // the screen from them, so nothing changes on screen.
        xcb_composite_redirect_subwindows(x_.get(), x_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(x_.get());
    }
}

bool ScreenGrabber::fetchInto(xcb_drawable_t drawable, int x, int y, int w, int h, uint8_t* dst, int dstStride,
                              std::string& error, bool& gone)
{
    xcb_connection_t* c = x_.get();
    xcb_generic_error_t* e = nullptr;
    XReply<xcb_get_image_reply_t> r(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
        &e));
    if (!r) {
        gone = isGoneError(e);
        error = xError("Reading the screen failed", e);
        std::free(e);
        return false;
    }
    const uint8_t* src = xcb_get_image_data(r.get());
    const int srcStride = w * 4;
    if (xcb_get_image_data_length(r.get()) < srcStride * h) {
        error = "The X server sent a short picture.";
        return false;
    }
    for (int row = 0; row < h; ++row)
        std::memcpy(dst + static_cast<size_t>(row) * dstStride, src + static_cast<size_t>(row) * srcStride,
                    static_cast<size_t>(srcStride));
    return true;
}

bool ScreenGrabber::fetchSlot(xcb_drawable_t drawable, int index, std::string& error, bool& gone)
{
    ShmRing::Slot& slot = ring_->slot(index);
    const int w = size_.width, h = size_.height;
    if (!ring_->shared())
        return fetchInto(drawable, region_.x, region_.y, w, h, slot.memory, w * 4, error, gone);
    xcb_connection_t* c = x_.get();
    xcb_generic_error_t* e = nullptr;
    XReply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, drawable, static_cast<int16_t>(region_.x), static_cast<int16_t>(region_.y),
                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          slot.segment, 0),
        &e));
    if (!r) {
        gone = isGoneError(e);
        error = xError("Reading the screen failed", e);
    }
    std::free(e);
    return r != nullptr;
}

void ScreenGrabber::prepareRing()
{
    if (mode_ == Mode::none)
        return;
    const size_t bytes = static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height) * 4;
    const xcb_drawable_t drawable = mode_ == Mode::window ? pixmap_ : x_.root();
    std::vector<std::pair<int, bool>> held; // slot, made now
    held.reserve(static_cast<size_t>(ring_->size()));
    // Every free slot is taken once, so each one is made; they are handed
    // back together.
    try {
        bool made = false;
        for (int index = ring_->acquire(bytes, &made); index >= 0; index = ring_->acquire(bytes, &made))
            held.emplace_back(index, made);
    } catch (...) {
        for (const auto& [index, made] : held)
            ring_->slot(index).held = false;
        throw;
    }
    const size_t page = static_cast<size_t>(std::max(1L, sysconf(_SC_PAGESIZE)));
    for (const auto& [index, made] : held) {
        // What the server writes is thrown away; a failed read only leaves
        // that slot's pages for the first picture to fault in.
        std::string error;
        bool gone = false;
        if (made && fetchSlot(drawable, index, error, gone)) {
            // One read per page maps the pages the server wrote into this
            // process too, before the converter reads a picture from them.
            const volatile uint8_t* memory = ring_->slot(index).memory;
            for (size_t at = 0; at < bytes; at += page)
                (void)memory[at];
        }
        ring_->slot(index).held = false;
    }
}

GrabResult ScreenGrabber::grab()
{
    GrabResult result;
    if (mode_ == Mode::none) {
        result.error = "Nothing to record was chosen.";
        return result;
    }
    xcb_connection_t* c = x_.get();
    if (!x_.isAlive()) {
        result.status = GrabResult::Status::sourceGone;
        result.error = "The connection to the X server was lost.";
        return result;
    }
    xcb_drawable_t drawable = x_.root();
    if (mode_ == Mode::window) {
        // A resized window gets a new pixmap; its size is checked each time.
        XReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr));
        if (!g) {
            result.status = GrabResult::Status::sourceGone;
            result.error = "The recorded window was closed.";
            return result;
        }
        if (g->width != size_.width || g->height != size_.height || !pixmap_) {
            if (!nameWindowPixmap()) {
                result.error = "The recorded window can't be read right now.";
                return result;
            }
        }
        drawable = pixmap_;
    }
    const int w = size_.width, h = size_.height;
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    const int index = ring_->acquire(bytes);
    if (index < 0) {
        result.status = GrabResult::Status::ringFull;
        return result;
    }
    bool gone = false;
    if (!fetchSlot(drawable, index, result.error, gone)) {
        ring_->slot(index).held = false;
        if (gone && mode_ == Mode::window) {
            result.status = GrabResult::Status::sourceGone;
            result.error = "The recorded window was closed.";
        }
        return result;
    }
    try {
        result.frame = ring_->frame(index, w, h);
    } catch (const QuorbelError& e) {
        result.error = e.message();
        return result;
    }
    if (hideOwn_ && mode_ == Mode::region)
        eraseOwnWindows(*result.frame);
    result.status = GrabResult::Status::ok;
    return result;
}

void ScreenGrabber::eraseOwnWindows(av::VideoFrame& frame)
{
    xcb_connection_t* c = x_.get();
    XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x_.root()), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    struct Top {
        xcb_window_t window;
        bool ours;
        bool viewable;
        XRect outer; // root coordinates, border included
    };
    std::vector<Top> tops;
    tops.reserve(static_cast<size_t>(count));
    std::vector<xcb_get_window_attributes_cookie_t> attrCookies;
    std::vector<xcb_get_geometry_cookie_t> geomCookies;
    for (int i = 0; i < count; ++i) {
        attrCookies.push_back(xcb_get_window_attributes(c, children[i]));
        geomCookies.push_back(xcb_get_geometry(c, children[i]));
    }
    auto& owned = owned_;
    bool anyOurs = false;
    for (int i = 0; i < count; ++i) {
        XReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, attrCookies[i], nullptr));
        XReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geomCookies[i], nullptr));
        if (!a || !g)
            continue;
        const xcb_window_t w = children[i];
        auto found = owned.find(w);
        if (found == owned.end()) {
            bool ours = x_.windowPid(w) == pid_;
            if (!ours) {
                // A window manager's frame: the client is one level down.
                XReply<xcb_query_tree_reply_t> sub(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
                if (sub) {
                    const xcb_window_t* kids = xcb_query_tree_children(sub.get());
                    for (int k = 0; k < xcb_query_tree_children_length(sub.get()) && !ours; ++k)
                        ours = x_.windowPid(kids[k]) == pid_;
                }
            }
            found = owned.emplace(w, ours).first;
        }
        const int b = g->border_width;
        Top t {w, found->second, a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class != XCB_WINDOW_CLASS_INPUT_ONLY,
               XRect {g->x, g->y, g->width + 2 * b, g->height + 2 * b}};
        anyOurs = anyOurs || (t.ours && t.viewable && !t.outer.intersected(region_).isEmpty());
        tops.push_back(t);
    }
    if (owned.size() > 4096)
        owned.clear();
    if (!anyOurs)
        return;

    uint8_t* pixels = frame.plane(0);
    const int stride = frame.stride(0);
    for (const Top& own : tops) {
        if (!own.ours || !own.viewable)
            continue;
        const XRect hole = own.outer.intersected(region_);
        if (hole.isEmpty())
            continue;
        // Black stands for the root's own background, which X does not let
        // a client read apart from the windows on it.
        for (int row = 0; row < hole.height; ++row)
            std::memset(pixels + static_cast<size_t>(hole.y - region_.y + row) * stride
                            + static_cast<size_t>(hole.x - region_.x) * 4,
                        0, static_cast<size_t>(hole.width) * 4);
        for (const Top& other : tops) {
            if (other.ours || !other.viewable)
                continue;
            const XRect part = other.outer.intersected(hole);
            if (part.isEmpty())
                continue;
            const xcb_pixmap_t pixmap = xcb_generate_id(c);
            xcb_composite_name_window_pixmap(c, other.window, pixmap);
            scratch_.resize(static_cast<size_t>(part.width) * part.height * 4);
            std::string error;
            bool gone = false;
            if (fetchInto(pixmap, part.x - other.outer.x, part.y - other.outer.y, part.width, part.height,
                          scratch_.data(), part.width * 4, error, gone)) {
                for (int row = 0; row < part.height; ++row)
                    std::memcpy(pixels + static_cast<size_t>(part.y - region_.y + row) * stride
                                    + static_cast<size_t>(part.x - region_.x) * 4,
                                scratch_.data() + static_cast<size_t>(row) * part.width * 4,
                                static_cast<size_t>(part.width) * 4);
            }
            xcb_free_pixmap(c, pixmap);
        }
    }
}

} // namespace quorbel::capture
