#pragma once
// Where the editor's edit document goes: "edits.json" of the take, written
// whole, one write at a time, never older over newer, and nothing after the
// last write of a closing editor. A document that opened damaged (unreadable,
// not JSON, or with keys that fell back to their defaults) is kept byte for
// byte as "edits.damaged.json" before the first write replaces it.
//
// Shared by the editor model and its save tasks (which may outlive it), so
// every call is safe from any thread.

#include "model/edit_settings.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace quorbel {

class EditsStore {
public:
    // `opened` is how the document read at opening came back.
    EditsStore(std::filesystem::path folder, EditDecodeResult::Status opened);

    // A number for the next write, taken when the document is copied: a write
    // with a smaller number than one already made is skipped.
    std::uint64_t nextSequence();

    struct Outcome {
        bool written = false;
        // Why nothing was written ("Permission denied", "the disk is full.",
        // …), for the message "Couldn't save your edits: " + failure.
        std::optional<std::string> failure;
        // The name the damaged original was kept under, the one time it is kept.
        std::optional<std::string> keptAs;
    };

    // Writes `settings`, the document as it stood at its change number
    // `version`, as "edits.json". After close() only the closing write
    // (`closing` true) goes through, and nothing after it.
    Outcome write(const EditSettings& settings, std::uint64_t sequence, std::uint64_t version, bool closing = false);
    // The change number of the document "edits.json" last received; 0 before
    // any write, which is the document as it opened.
    std::uint64_t savedVersion();

    // The name a damaged original is kept under in `folder`: "edits.damaged.json",
    // else "edits.damaged 2.json", "edits.damaged 3.json", … (the first free one).
    static std::string damagedName(const std::filesystem::path& folder);

private:
    std::optional<std::string> keepDamaged(std::string& keptAs);

    std::mutex lock_;
    const std::filesystem::path folder_;
    bool damaged_;
    bool kept_ = false;
    bool closed_ = false;
    std::uint64_t issued_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t savedVersion_ = 0;
};

} // namespace quorbel
