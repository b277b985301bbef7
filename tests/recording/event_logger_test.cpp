// Pointer, click and key logging, driven through XTest on ./test's Xvfb.
#include "capture_support/x_test_support.h"
#include "recording/event_logger.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace quorbel::test {
namespace {

using capture::KeyValue;

// Runs the GUI thread's event loop for `seconds`.
void pump(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

KeyValue key(uint32_t keysym, const char* mods = "", bool repeat = false)
{
    KeyValue k;
    k.keysym = keysym;
    char text[8] = {};
    if (xkb_keysym_to_utf8(keysym, text, sizeof text) > 0)
        k.level0Text = text;
    const std::string m = mods;
    k.control = m.find('c') != std::string::npos;
    k.alt = m.find('a') != std::string::npos;
    k.shift = m.find('s') != std::string::npos;
    k.super = m.find('w') != std::string::npos;
    k.isRepeat = repeat;
    return k;
}

TEST(ShortcutLabel, NamesShortcutsAndLeavesTypingAlone)
{
    struct Case {
        KeyValue key;
        const char* label; // nullptr: none
    };
    const std::vector<Case> cases = {
        {key(XKB_KEY_a), nullptr},
        {key(XKB_KEY_a, "s"), nullptr},
        {key(XKB_KEY_space), nullptr},
        {key(XKB_KEY_BackSpace), nullptr},
        {key(XKB_KEY_Tab, "s"), nullptr},
        {key(XKB_KEY_a, "c"), "⌃A"},
        {key(XKB_KEY_s, "w"), "⌘S"},
        {key(XKB_KEY_s, "sw"), "⇧⌘S"},
        {key(XKB_KEY_4, "sw"), "⇧⌘4"},
        {key(XKB_KEY_e, "a"), "⌥E"},
        {key(XKB_KEY_i, "aw"), "⌥⌘I"},
        {key(XKB_KEY_space, "c"), "⌃Space"},
        {key(XKB_KEY_space, "w"), "⌘Space"},
        {key(XKB_KEY_BackSpace, "ca"), "⌃⌥Backspace"},
        {key(XKB_KEY_Return), "Return"},
        {key(XKB_KEY_Return, "s"), "⇧Return"},
        {key(XKB_KEY_Return, "w"), "⌘Return"},
        {key(XKB_KEY_KP_Enter), "Enter"},
        {key(XKB_KEY_Escape), "Esc"},
        {key(XKB_KEY_Delete), "⌦"},
        {key(XKB_KEY_Left), "←"},
        {key(XKB_KEY_Up, "s"), "⇧↑"},
        {key(XKB_KEY_Prior), "Page Up"},
        {key(XKB_KEY_Next), "Page Down"},
        {key(XKB_KEY_Home), "Home"},
        {key(XKB_KEY_F12), "F12"},
        {key(XKB_KEY_Return, "", true), nullptr},
        {key(XKB_KEY_s, "w", true), nullptr},
        {key(XKB_KEY_Shift_L, "cs"), nullptr}, // a modifier alone types nothing printable
    };
    for (const auto& c : cases) {
        const auto got = EventLogger::shortcutLabel(c.key);
        if (c.label)
            EXPECT_EQ(got.value_or("(none)"), c.label) << std::hex << c.key.keysym;
        else
            EXPECT_FALSE(got) << std::hex << c.key.keysym << " gave " << *got;
    }
}

struct LoggingTest : ::testing::Test {
    void SetUp() override
    {
        QUORBEL_NEEDS_X();
        if (!capture::InputMonitor::available())
            GTEST_SKIP() << "no XInput 2";
        x.focus(x.root());
        x.move(1500, 1000);
    }
    XClient x;
    EventLogger logger;
    const capture::XRect frame {100, 100, 800, 600};

    void press(std::initializer_list<xkb_keysym_t> chord)
    {
        for (auto k : chord)
            x.key(k, true);
        for (auto it = std::rbegin(chord); it != std::rend(chord); ++it)
            x.key(*it, false);
    }
};

TEST_F(LoggingTest, TheKeyTestsPressesAndRepeats)
{
    logger.start(frame, true);
    pump(0.3);
    press({XKB_KEY_a});
    press({XKB_KEY_Shift_L, XKB_KEY_a});
    press({XKB_KEY_space});
    press({XKB_KEY_Super_L, XKB_KEY_s});
    press({XKB_KEY_Super_L, XKB_KEY_Shift_L, XKB_KEY_s});
    press({XKB_KEY_Escape});
    press({XKB_KEY_Left});
    press({XKB_KEY_Control_L, XKB_KEY_space});
    press({XKB_KEY_Alt_L, XKB_KEY_Super_L, XKB_KEY_i});
    // Held down: a second press of a key still down is a repeat.
    x.key(XKB_KEY_Return, true);
    pump(0.7);
    x.key(XKB_KEY_Return, true);
    x.key(XKB_KEY_Return, false);
    pump(0.5);
    logger.stop();
    std::vector<std::string> labels;
    for (const auto& k : logger.keys())
        labels.push_back(k.label);
    EXPECT_EQ(labels, (std::vector<std::string> {"⌘S", "⇧⌘S", "Esc", "←", "⌃Space", "⌥⌘I", "Return"}));
    EXPECT_EQ(logger.typing().size(), 3u) << "a, shift+a and space";
    for (size_t i = 1; i < logger.keys().size(); ++i)
        EXPECT_GE(logger.keys()[i].t, logger.keys()[i - 1].t);
}

TEST_F(LoggingTest, KeysIntoOurOwnWindowAreNotLogged)
{
    const xcb_window_t ours = x.ownWindow(1200, 800, 100, 100, 0x808080);
    x.focus(ours);
    logger.start(frame, true);
    pump(0.3);
    press({XKB_KEY_Control_L, XKB_KEY_a});
    press({XKB_KEY_b});
    pump(0.4);
    logger.stop();
    EXPECT_TRUE(logger.keys().empty());
    EXPECT_TRUE(logger.typing().empty());
    x.destroy(ours);
}

TEST_F(LoggingTest, ClicksInsideTheRegionEdgesIncludedLeftAndTop)
{
    logger.start(frame, false);
    pump(0.3);
    struct Click {
        int x, y, button;
        bool logged;
    };
    const std::vector<Click> clicks = {{500, 400, 1, true},  {50, 50, 1, false},   {100, 300, 1, true},
                                       {400, 100, 1, true},  {900, 300, 1, false}, {400, 700, 1, false},
                                       {899, 699, 1, true},  {500, 400, 3, false}};
    // Where a click was is read as it is seen, as a person's clicks are: one
    // at a time, not six in a millisecond.
    for (const auto& c : clicks) {
        x.click(c.x, c.y, c.button);
        pump(0.1);
    }
    pump(0.5);
    logger.stop();
    std::vector<std::pair<double, double>> got;
    for (const auto& c : logger.clicks())
        got.emplace_back(c.x, c.y);
    EXPECT_EQ(got, (std::vector<std::pair<double, double>> {
                       {0.5, 0.5}, {0.0, 0.5 / 1.5}, {0.375, 0.0}, {799.0 / 800, 599.0 / 600}}));
    EXPECT_TRUE(logger.keys().empty()) << "keys are not listened to without recordKeys";
}

TEST_F(LoggingTest, AStillPointerIsSampledAboutFourTimesASecond)
{
    x.move(500, 400);
    logger.start(frame, false);
    pump(2.0);
    const size_t still = logger.cursorSamples().size();
    for (int i = 0; i < 30; ++i) {
        x.move(500 + i * 5, 400);
        pump(0.02);
    }
    x.move(50, 40); // outside: still sampled
    pump(0.1);
    logger.stop();
    EXPECT_GE(still, 5u) << "about four a second (fewer when the machine is too loaded to tick)";
    EXPECT_LE(still, 10u);
    const auto& s = logger.cursorSamples();
    EXPECT_GE(s.size() - still, 10u) << "a moving pointer is sampled on (nearly) every tick";
    EXPECT_DOUBLE_EQ(s.front().x, 0.5);
    EXPECT_DOUBLE_EQ(s.front().y, 0.5);
    EXPECT_DOUBLE_EQ(s.back().x, -50.0 / 800);
    EXPECT_DOUBLE_EQ(s.back().y, -60.0 / 600);

    EventLogger empty;
    empty.start({0, 0, 0, 0}, false);
    x.click(500, 400);
    pump(0.3);
    empty.stop();
    EXPECT_TRUE(empty.cursorSamples().empty());
    EXPECT_TRUE(empty.clicks().empty());
}

} // namespace
} // namespace quorbel::test
