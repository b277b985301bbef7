#pragma once
// A sound file opened as background music.

#include "model/recording.h"
#include "platform/av/asset.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quorbel {

struct MusicMedia {
    std::filesystem::path url;
    std::shared_ptr<const av::Asset> asset;
    std::shared_ptr<const av::AssetTrack> track; // the first audio track
    av::TimeRange range;                          // that track's time range

    // Throws QuorbelError "This file has no audio Quorbel can play." or
    // "This music file is empty.", or the media layer's error.
    static MusicMedia load(const std::filesystem::path& url);

    // The take's music file named in its edit document. Only a plain file
    // name inside the take folder is opened; anything else (a path, "..") is
    // refused without touching the file system.
    static MusicMedia loadFromTake(const Recording& recording, const std::string& fileName);
};

} // namespace quorbel
