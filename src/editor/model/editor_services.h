#pragma once
// What the editor model asks of the desktop and of the services built above it.
// The dialogs run modally on the GUI thread and are the desktop's own unless
// replaced (the tests answer them). `tourActive` is filled in by the guided
// tour once it exists; while it is empty no tour runs.

#include "platform/desktop/file_panels.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace quorbel {

struct EditorServices {
    std::function<std::optional<std::filesystem::path>(const desktop::SavePanel&)> chooseSaveFile
        = desktop::runSavePanel;
    std::function<std::optional<std::filesystem::path>(const desktop::OpenPanel&)> chooseOpenFile
        = desktop::runOpenPanel;
    std::function<void(const desktop::Alert&)> alert = desktop::runAlert;
    std::function<bool(const desktop::Confirm&)> confirm = desktop::runConfirm;
    std::function<int(const desktop::Choice&)> choose = desktop::runChoice;
    std::function<bool()> tourActive;
};

// The one set the editor models of this process use.
EditorServices& editorServices();

} // namespace quorbel
