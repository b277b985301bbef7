#pragma once
// A reader going through a script: the LibriVox clips read twice over, and
// the script that holds what they say, for the listener's following tests on
// a made-up microphone and on the test environment's sound server.

#include "support/speech_samples.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QString>

#include <cstdint>
#include <vector>

namespace quorbel::testing {

// The five clips twice in script order, 1 s apart, the first half a second in.
inline std::vector<Placement> readAloudPlacements()
{
    std::vector<Placement> placements;
    double at = 0.5;
    for (int round = 0; round < 2; ++round)
        for (const auto& clip : speechClips()) {
            placements.push_back({clip, at});
            at = placements.back().end() + 1;
        }
    return placements;
}

// The script of the reading: the five sentences twice.
inline QString readAloudScript()
{
    return QString::fromStdString(clipsScript()).repeated(2);
}

// The reading in room hiss that lasts 2 s after the last clip (16 kHz mono).
inline std::vector<std::int16_t> readAloudSamples()
{
    const auto placements = readAloudPlacements();
    return layoutSamples(placements.back().end() + 2, placements);
}

// 16 kHz mono as a sound server gives a microphone: 48 kHz, the voice at full
// level on both sides, floats.
inline std::vector<float> stereo48k(const std::vector<std::int16_t>& mono)
{
    AVChannelLayout in {}, out {};
    av_channel_layout_default(&in, 1);
    av_channel_layout_default(&out, 2);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, 48000, &in, AV_SAMPLE_FMT_S16, 16000, 0, nullptr);
    const double both[] = {1.0, 1.0};
    swr_set_matrix(swr, both, 1);
    swr_init(swr);
    const int room = swr_get_out_samples(swr, int(mono.size())) + 64;
    std::vector<float> result(std::size_t(room) * 2);
    auto* to = reinterpret_cast<std::uint8_t*>(result.data());
    const auto* from = reinterpret_cast<const std::uint8_t*>(mono.data());
    int made = swr_convert(swr, &to, room, &from, int(mono.size()));
    to = reinterpret_cast<std::uint8_t*>(result.data() + 2 * made);
    made += swr_convert(swr, &to, room - made, nullptr, 0);
    swr_free(&swr);
    result.resize(std::size_t(made) * 2);
    return result;
}

} // namespace quorbel::testing
