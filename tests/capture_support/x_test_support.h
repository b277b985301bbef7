#pragma once
// The capture tests' hands on the X display ./test provides: windows of
// another process (the painter), a window of this process standing for one
// of our panels, XTest input, a window manager's request to close a window,
// and decoded pictures of what was recorded.

#include "platform/av/asset.h"
#include "platform/av/video_reader.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorbel::test {

inline bool haveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

#define QUORBEL_NEEDS_X()                                                     \
    do {                                                                      \
        if (!::quorbel::test::haveDisplay())                                  \
            GTEST_SKIP() << "needs the X display that ./test starts";         \
    } while (0)

// A window painted by another process; closed when this goes.
class Painter {
public:
    Painter(const QStringList& args)
    {
        process_.setProgram(QString::fromStdString(
            (std::filesystem::path(QUORBEL_BUILD_DIR) / "tests" / "capture_test_painter").string()));
        process_.setArguments(args);
        process_.start();
        if (!process_.waitForStarted(10000))
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (process_.canReadLine() || process_.waitForReadyRead(200)) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                if (line.startsWith("ready ")) {
                    window_ = line.mid(6).toUInt();
                    return;
                }
            }
            if (process_.state() != QProcess::Running)
                return;
        }
    }
    ~Painter()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool ready() const { return window_ != 0; }
    uint32_t window() const { return window_; }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    uint32_t window_ = 0;
};

// A plain X connection of this process: its windows count as ours.
class XClient {
public:
    XClient()
    {
        c_ = xcb_connect(nullptr, nullptr);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~XClient() { xcb_disconnect(c_); }
    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return screen_->root; }

    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    // A window of ours filled with one colour (stands for a panel).
    xcb_window_t ownWindow(int x, int y, int w, int h, uint32_t rgb, bool overrideRedirect = false)
    {
        const xcb_window_t win = xcb_generate_id(c_);
        const uint32_t values[] = {rgb, overrideRedirect ? 1u : 0u, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, win, root(), static_cast<int16_t>(x), static_cast<int16_t>(y),
                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        const char name[] = "_NET_WM_PID";
        auto* a = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
        const uint32_t pid = static_cast<uint32_t>(getpid());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win, a->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        std::free(a);
        xcb_map_window(c_, win);
        xcb_clear_area(c_, 0, win, 0, 0, 0, 0);
        sync();
        return win;
    }
    void destroy(xcb_window_t w)
    {
        xcb_destroy_window(c_, w);
        sync();
    }
    void focus(xcb_window_t w)
    {
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        sync();
    }

    // Asks the client of `w` to close it, as a window manager's close button does.
    void askToClose(xcb_window_t w)
    {
        const xcb_atom_t protocols = atom("WM_PROTOCOLS");
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = protocols;
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        sync();
    }

    // XTest input.
    void move(int x, int y)
    {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), static_cast<int16_t>(x),
                            static_cast<int16_t>(y), 0);
        sync();
    }
    void button(int button, bool down)
    {
        xcb_test_fake_input(c_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<uint8_t>(button),
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    void click(int x, int y, int b = 1)
    {
        move(x, y);
        button(b, true);
        button(b, false);
    }
    // The keycode that gives `keysym` at level 0, or 0.
    xcb_keycode_t keycode(xkb_keysym_t keysym)
    {
        if (!keymap_) {
            ctx_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
            xkb_x11_setup_xkb_extension(c_, 1, 0, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                        nullptr);
            keymap_ = xkb_x11_keymap_new_from_device(ctx_, c_, xkb_x11_get_core_keyboard_device_id(c_),
                                                     XKB_KEYMAP_COMPILE_NO_FLAGS);
        }
        for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap_); k <= xkb_keymap_max_keycode(keymap_); ++k) {
            const xkb_keysym_t* syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap_, k, 0, 0, &syms);
            for (int i = 0; i < n; ++i)
                if (syms[i] == keysym)
                    return static_cast<xcb_keycode_t>(k);
        }
        return 0;
    }
    void key(xkb_keysym_t keysym, bool down)
    {
        xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
        sync();
    }

private:
    xcb_atom_t atom(const std::string& name)
    {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xkb_context* ctx_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
};

struct DecodedFrame {
    double t = 0;
    av::VideoFramePtr picture; // BGRA
};

// Every picture of the first video track, in presentation order.
inline std::vector<DecodedFrame> decodeAll(const std::filesystem::path& path, int maxFrames = 100000)
{
    std::vector<DecodedFrame> frames;
    auto asset = av::Asset::open(path);
    auto tracks = asset->tracks(av::MediaKind::video);
    if (tracks.empty())
        return frames;
    av::VideoTrackReader reader(tracks.front(), {});
    while (auto f = reader.next()) {
        frames.push_back({f->seconds(), f});
        if (static_cast<int>(frames.size()) >= maxFrames)
            break;
    }
    return frames;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};
inline Rgb pixelAt(const av::VideoFrame& f, int x, int y)
{
    const uint8_t* p = f.plane(0) + static_cast<size_t>(y) * f.stride(0) + static_cast<size_t>(x) * 4;
    return {p[2], p[1], p[0]};
}
inline bool near(Rgb a, Rgb b, int tolerance = 24)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline void waitFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace quorbel::test
