// A window of another process for the capture tests: it paints what the test
// asks for and says "ready" once it is on screen. Being another process, its
// window counts as someone else's to the recorder.
//
//   painter solid X Y W H RRGGBB   one colour
//   painter quads X Y W H          red, green / blue, white quarters
//   painter clock X Y W H          its host time in milliseconds (24 bits,
//                                  white = 1, most significant bit left),
//                                  repainted every 1/60 s
//   painter flash X Y W H N        black, white from the N-th 1/60 s tick on
//   painter desktop X Y W H        a desktop: a window dragged across a grey
//                                  background while text is typed into it
//   painter motion X Y W H         every pixel changes every 1/60 s (a grid
//                                  of blocks in new colours)
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

double now()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void sleepUntil(double t)
{
    timespec ts {};
    ts.tv_sec = static_cast<time_t>(t);
    ts.tv_nsec = static_cast<long>((t - static_cast<double>(ts.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

xcb_connection_t* c;
xcb_window_t win;
xcb_gcontext_t gc;

void fill(uint32_t rgb, int x, int y, int w, int h)
{
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &rgb);
    const xcb_rectangle_t r {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                             static_cast<uint16_t>(h)};
    xcb_poly_fill_rectangle(c, win, gc, 1, &r);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    const std::string mode = argv[1];
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 3;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    win = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const std::string title = "painter " + mode;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    const char klass[] = "painter\0Painter";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof klass, klass);
    const char pidName[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof pidName - 1, pidName), nullptr);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, a->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::free(a);
    gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, win, 0, nullptr);
    xcb_map_window(c, win);
    xcb_flush(c);
    // Wait until the window is on screen.
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const bool exposed = (e->response_type & 0x7f) == XCB_EXPOSE;
        std::free(e);
        if (exposed)
            break;
    }
    auto paintStill = [&] {
        if (mode == "solid") {
            fill(static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 16)), 0, 0, w, h);
        } else if (mode == "quads") {
            fill(0xff0000, 0, 0, w / 2, h / 2);
            fill(0x00ff00, w / 2, 0, w - w / 2, h / 2);
            fill(0x0000ff, 0, h / 2, w / 2, h - h / 2);
            fill(0xffffff, w / 2, h / 2, w - w / 2, h - h / 2);
        }
    };
    if (mode == "desktop")
        fill(0x5a6b7c, 0, 0, w, h);
    paintStill();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip: all drawn
    std::printf("ready %u\n", win);
    std::fflush(stdout);
    const double period = 1.0 / 60;
    double next = now();
    long tick = 0;
    const long flashAt = argc > 6 ? std::atol(argv[6]) : 0;
    for (;;) {
        if (mode == "clock") {
            const uint32_t ms = static_cast<uint32_t>(static_cast<long long>(now() * 1000) & 0xffffff);
            const int cell = w / 24;
            for (int b = 0; b < 24; ++b)
                fill(((ms >> (23 - b)) & 1) ? 0xffffff : 0x000000, b * cell, 0, cell, h);
            xcb_flush(c);
        } else if (mode == "flash") {
            fill(tick >= flashAt ? 0xffffff : 0x000000, 0, 0, w, h);
            xcb_flush(c);
        } else if (mode == "desktop") {
            // The window moves 6 pixels a tick; its old place is repainted.
            const int ww = 800, wh = 500;
            const int span = std::max(1, w - ww);
            const long step = (tick * 6) % (2 * span);
            const int wx = static_cast<int>(step < span ? step : 2 * span - step), wy = 200;
            const long prevStep = ((tick - 1) * 6) % (2 * span);
            const int px = static_cast<int>(prevStep < span ? prevStep : 2 * span - prevStep);
            fill(0x5a6b7c, px, wy, ww, wh);
            fill(0xf2f2f2, wx, wy, ww, wh);
            fill(0x3d5a80, wx, wy, ww, 28);
            // Typing: one more character every 6 ticks, lines of 60.
            const long chars = (tick / 6) % 600;
            for (long i = 0; i < chars; ++i)
                fill(0x202020, wx + 16 + static_cast<int>(i % 60) * 12, wy + 44 + static_cast<int>(i / 60) * 20, 9,
                     14);
            xcb_flush(c);
        } else if (mode == "motion") {
            const int cell = 40;
            uint32_t seed = static_cast<uint32_t>(tick) * 2654435761u;
            for (int by = 0; by < h; by += cell)
                for (int bx = 0; bx < w; bx += cell) {
                    seed = seed * 1664525u + 1013904223u;
                    fill(seed >> 8, bx, by, cell, cell);
                }
            xcb_flush(c);
        }
        // Still pictures are repainted when uncovered.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_EXPOSE)
                paintStill();
            std::free(e);
        }
        xcb_flush(c);
        if (xcb_connection_has_error(c))
            return 0;
        ++tick;
        next += period;
        sleepUntil(next);
    }
}
