#include "selfcheck/key_test.h"

#include "platform/desktop/global_hotkey.h"
#include "recording/event_logger.h"
#include "recording/record_shortcut.h"
#include "selfcheck/bench_output.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace quorbel::Bench {

std::vector<KeyTestPress> keyTestPresses()
{
    // Command is Super here, Option is Alt; "function" marks no modifier on X.
    auto key = [](uint32_t keysym, std::string text, bool control, bool alt, bool shift, bool super) {
        capture::KeyValue k;
        k.keysym = keysym;
        k.level0Text = std::move(text);
        k.control = control;
        k.alt = alt;
        k.shift = shift;
        k.super = super;
        return k;
    };
    return {
        {"a", key(XKB_KEY_a, "a", false, false, false, false)},
        {"shift+a", key(XKB_KEY_a, "a", false, false, true, false)},
        {"space", key(XKB_KEY_space, " ", false, false, false, false)},
        {"cmd+s", key(XKB_KEY_s, "s", false, false, false, true)},
        {"cmd+shift+s", key(XKB_KEY_s, "s", false, false, true, true)},
        {"esc", key(XKB_KEY_Escape, "\x1b", false, false, false, false)},
        {"left", key(XKB_KEY_Left, "", false, false, false, false)},
        {"ctrl+space", key(XKB_KEY_space, " ", true, false, false, false)},
        {"opt+cmd+i", key(XKB_KEY_i, "i", false, true, false, true)},
    };
}

void keyTest()
{
    for (const auto& press : keyTestPresses()) {
        const auto label = EventLogger::shortcutLabel(press.key);
        say("key " + press.name + " -> " + (label ? *label : std::string("(not saved)")));
    }
    // Held until the process ends, which releases it.
    static auto hotkey = desktop::GlobalHotkey::create(
        RecordShortcut::keysym, RecordShortcut::position, desktop::GlobalHotkey::control | desktop::GlobalHotkey::shift, [] {});
    say(std::string("key ") + RecordShortcut::text + " hot key registered: " + (hotkey ? "true" : "false"));
}

} // namespace quorbel::Bench
