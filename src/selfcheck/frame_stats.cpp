#include "selfcheck/frame_stats.h"

#include "platform/av/av_support.h"
#include "selfcheck/bench_output.h"

#include <algorithm>

namespace quorbel::Bench {

std::string frameStatsText(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    if (times.size() < 2)
        return "too few frames";
    int gaps = 0;
    double longest = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        const double d = times[i] - times[i - 1];
        if (d > 0.05)
            ++gaps;
        longest = std::max(longest, d);
    }
    const double span = times.back() - times.front();
    const double rate = static_cast<double>(times.size() - 1) / span; // infinite for a zero span, as it is
    return std::to_string(times.size()) + " frames in " + fixed(span, 1) + " s = " + fixed(rate, 1) + " fps, "
        + std::to_string(gaps) + " gaps > 50 ms, longest " + fixed(longest * 1000, 0) + " ms";
}

std::string frameStats(const std::filesystem::path& movie)
{
    std::vector<double> times;
    try {
        av::FormatInput in = av::openInput(movie);
        int video = -1;
        for (unsigned i = 0; i < in->nb_streams && video < 0; ++i)
            if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                && !(in->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
                video = static_cast<int>(i);
        if (video < 0)
            return "no video";
        const AVRational tb = in->streams[video]->time_base;
        av::PacketPtr pkt = av::makePacket();
        while (av_read_frame(in.get(), pkt.get()) >= 0) {
            if (pkt->stream_index == video && pkt->size > 0 && pkt->pts != AV_NOPTS_VALUE)
                times.push_back(static_cast<double>(pkt->pts) * av_q2d(tb));
            av_packet_unref(pkt.get());
        }
    } catch (const QuorbelError&) {
        return "no video";
    }
    return frameStatsText(std::move(times));
}

} // namespace quorbel::Bench
