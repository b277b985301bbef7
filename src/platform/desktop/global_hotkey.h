#pragma once
// One key combination taken for this program on the whole X display: a
// passive grab of the key on the root window (with the Caps Lock and Num Lock
// variants, so the key works whatever their state), seen through a native
// event filter on Qt's X connection. The action runs on the GUI thread, after
// the event that carried the press has been handled. The grab is released
// when the object goes.

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quorbel::desktop {

class GlobalHotkey : public QAbstractNativeEventFilter {
public:
    enum Modifier : uint16_t { shift = 1, control = 4, alt = 8, super = 64 }; // X's core masks

    // Why no hot key could be taken.
    enum class Failure { none, notX11, noKey, taken };

    // Takes, with `modifiers` held, the key of the current keyboard map that
    // gives `keysym` (without modifiers if one does, else at any shift level,
    // else the key at `position` of the keyboard, as "AE02"). Nothing, with
    // the reason in `failure`, when Qt does not run on X, no key fits, or
    // another client holds the combination. The action runs once per press:
    // a held key's repeats are not presses.
    static std::unique_ptr<GlobalHotkey> create(uint32_t keysym, std::string_view position, uint16_t modifiers,
                                                std::function<void()> action, Failure* failure = nullptr);
    ~GlobalHotkey() override;
    GlobalHotkey(const GlobalHotkey&) = delete;
    GlobalHotkey& operator=(const GlobalHotkey&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    GlobalHotkey(uint8_t keycode, std::vector<uint16_t> grabbed, uint16_t modifiers, std::function<void()> action);

    uint8_t keycode_;
    std::vector<uint16_t> grabbed_; // the modifier sets held by the grabs
    uint16_t modifiers_;
    std::function<void()> action_;
    bool held_ = false;                  // pressed, its release not seen yet
    std::optional<uint32_t> releasedAt_; // server time of the last release
};

} // namespace quorbel::desktop
