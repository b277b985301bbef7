// Which key the global hot key takes, on keyboard maps compiled here from the
// system's layout data: "2" plain (us, de), behind Shift (fr, be, cz), or on
// no key at all (th), where the number row's second key stands in.
#include "platform/desktop/keyboard_map.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

using namespace quorbel::desktop;

namespace {

using Context = std::unique_ptr<xkb_context, decltype(&xkb_context_unref)>;
using Keymap = std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)>;

Keymap compile(xkb_context* context, const char* layout)
{
    const xkb_rule_names names {"evdev", "pc105", layout, "", ""};
    return Keymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
}

} // namespace

TEST(KeyboardMap, EveryLayoutGivesTheRecordKeyAKey)
{
    const Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref);
    ASSERT_TRUE(context);
    struct Case {
        const char* layout;
        bool typesTwo; // some level of the key gives "2"
    };
    for (const Case& c : {Case {"us", true}, Case {"de", true}, Case {"fr", true}, Case {"be", true},
                          Case {"cz", true}, Case {"th", false}}) {
        SCOPED_TRACE(c.layout);
        const Keymap keymap = compile(context.get(), c.layout);
        ASSERT_TRUE(keymap) << "the system's keyboard data has no layout " << c.layout;
        const KeyboardMap map(keymap.get());
        const uint8_t key = map.keyFor(XKB_KEY_2, "AE02");
        EXPECT_EQ(key, xkb_keymap_key_by_name(keymap.get(), "AE02")) << "the number row's \"2\" key";
        EXPECT_EQ(map.gives(key, XKB_KEY_2), c.typesTwo);
    }
}

TEST(KeyboardMap, AKeyGivingTheSymbolWithoutShiftComesFirstAndAMapWithoutOneOrThePlaceHasNone)
{
    const Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref);
    ASSERT_TRUE(context);
    // "2" behind Shift on the first key, plain on the second; no AE02.
    const char* text = R"(xkb_keymap {
        xkb_keycodes "k" { minimum = 8; maximum = 255; <AC01> = 38; <AC02> = 39; <AC03> = 40; };
        xkb_types "t" { include "complete" };
        xkb_compat "c" { include "complete" };
        xkb_symbols "s" { key <AC01> { [ a, 2 ] }; key <AC02> { [ 2, at ] }; key <AC03> { [ b, B ] }; };
    };)";
    const Keymap keymap(xkb_keymap_new_from_string(context.get(), text, XKB_KEYMAP_FORMAT_TEXT_V1,
                                                   XKB_KEYMAP_COMPILE_NO_FLAGS),
                        xkb_keymap_unref);
    ASSERT_TRUE(keymap);
    const KeyboardMap map(keymap.get());
    EXPECT_EQ(map.keyFor(XKB_KEY_2, "AE02"), 39);
    EXPECT_EQ(map.keyFor(XKB_KEY_at, "AE02"), 39);
    EXPECT_EQ(map.keyFor(XKB_KEY_3, "AE02"), 0) << "no key gives it and none sits at AE02";
    EXPECT_EQ(map.keyFor(XKB_KEY_3, "AC03"), 40);
    EXPECT_EQ(KeyboardMap().keyFor(XKB_KEY_2, "AE02"), 0);
}
