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
#include <vector>

namespace quorbel::desktop {

class GlobalHotkey : public QAbstractNativeEventFilter {
public:
    enum Modifier : uint16_t { shift = 1, control = 4, alt = 8, super = 64 }; // X's core masks

    // Takes the key that gives `keysym` without modifiers in the current
    // keyboard map, with `modifiers` held. Nothing when Qt does not run on
    // X, no key gives the symbol, or another client holds the combination.
    static std::unique_ptr<GlobalHotkey> create(uint32_t keysym, uint16_t modifiers, std::function<void()> action);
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
};

} // namespace quorbel::desktop
