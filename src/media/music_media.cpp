#include "media/music_media.h"

#include "model/music_settings.h"
#include "model/quorbel_error.h"
#include "platform/av/av_support.h"

namespace quorbel {

MusicMedia MusicMedia::load(const std::filesystem::path& url)
{
    auto asset = av::Asset::open(url, av::InputFormat::audio);
    const auto audio = asset->tracks(av::MediaKind::audio);
    if (audio.empty())
        throw QuorbelError("This file has no audio Quorbel can play.");
    const auto& track = audio.front();
    // Longer than 0.2 s, compared exactly in the track's own time base.
    if (av::compareTimes(track->durationPts, track->timeBase, 1, AVRational{1, 5}) <= 0)
        throw QuorbelError("This music file is empty.");
    return MusicMedia{url, asset, track, track->range};
}

MusicMedia MusicMedia::loadFromTake(const Recording& recording, const std::string& fileName)
{
    if (!isPlainFileName(fileName))
        throw QuorbelError("The music file must be a file in the take folder.");
    return load(recording.folder / fileName);
}

} // namespace quorbel
