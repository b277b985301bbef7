// Joining the parts of a paused take: the compressed samples are copied end
// to end into one movie, nothing is decoded or encoded.
#include "recording/screen_recorder.h"

#include "platform/av/av_support.h"

#include <algorithm>
#include <cstring>

namespace quorbel {

namespace fs = std::filesystem;

namespace {

struct Range {
    int64_t start = INT64_MAX;
    int64_t end = INT64_MIN;
    bool valid() const { return start != INT64_MAX && end > start; }
    void add(int64_t pts, int64_t duration)
    {
        start = std::min(start, pts);
        end = std::max(end, pts + std::max<int64_t>(0, duration));
    }
};

struct PartPlan {
    fs::path path;
    int video = -1;
    std::vector<int> audio; // stream indices, in track order
    Range videoRange;       // in the video stream's time base
    AVRational videoTimeBase {1, 1};

    double length() const { return static_cast<double>(videoRange.end - videoRange.start) * av_q2d(videoTimeBase); }
};

bool isVideo(const AVStream* s)
{
    return s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// Reads a part's packets for the range of its first video track. Throws
// MediaError when the file cannot be read.
std::optional<PartPlan> plan(const fs::path& path)
{
    PartPlan p;
    p.path = path;
    av::FormatInput in = av::openInput(path);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* s = in->streams[i];
        if (isVideo(s) && p.video < 0)
            p.video = static_cast<int>(i);
        else if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            p.audio.push_back(static_cast<int>(i));
    }
    if (p.video < 0)
        return std::nullopt;
    p.videoTimeBase = in->streams[p.video]->time_base;
    for (unsigned i = 0; i < in->nb_streams; ++i)
        in->streams[i]->discard = static_cast<int>(i) == p.video ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    av::PacketPtr pkt = av::makePacket();
    int r;
    while ((r = av_read_frame(in.get(), pkt.get())) >= 0) {
        if (pkt->stream_index == p.video && pkt->pts != AV_NOPTS_VALUE)
            p.videoRange.add(pkt->pts, pkt->duration);
        av_packet_unref(pkt.get());
    }
    if (r != AVERROR_EOF)
        throw av::MediaError("Couldn't read \"" + path.filename().string() + "\": " + av::errorText(r) + ".");
    if (!p.videoRange.valid())
        return std::nullopt;
    return p;
}

class JoinedFile {
public:
    explicit JoinedFile(fs::path path) : path_(std::move(path)) {}
    ~JoinedFile()
    {
        out_.reset();
        if (!kept_) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    const fs::path& path() const { return path_; }
    av::FormatOutput& out() { return out_; }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    av::FormatOutput out_;
    bool kept_ = false;
};

void copyPart(const PartPlan& part, AVFormatContext* out, AVStream* video, const std::vector<AVStream*>& audio,
              int64_t cursor, std::vector<int64_t>& lastDts)
{
    av::FormatInput in = av::openInput(part.path);
    const AVRational vtb = in->streams[part.video]->time_base;
    av::PacketPtr pkt = av::makePacket();
    int r;
    while ((r = av_read_frame(in.get(), pkt.get())) >= 0) {
        const int index = pkt->stream_index;
        AVStream* target = nullptr;
        AVRational tb = in->streams[index]->time_base;
        if (index == part.video) {
            target = video;
        } else {
            const auto at = std::find(part.audio.begin(), part.audio.end(), index);
            if (at != part.audio.end() && static_cast<size_t>(at - part.audio.begin()) < audio.size())
                target = audio[static_cast<size_t>(at - part.audio.begin())];
        }
        if (!target || pkt->pts == AV_NOPTS_VALUE) {
            av_packet_unref(pkt.get());
            continue;
        }
        // The part's video start lands on the cursor; every track of the part
        // keeps its offset from it.
        const int64_t videoStart = av_rescale_q(part.videoRange.start, vtb, tb);
        if (index != part.video) {
            // Sound is cut to its part's video: only packets that start inside it.
            const int64_t videoEnd = av_rescale_q(part.videoRange.end, vtb, tb);
            if (pkt->pts < videoStart || pkt->pts >= videoEnd) {
                av_packet_unref(pkt.get());
                continue;
            }
        }
        const int64_t shift = av_rescale_q(cursor, video->time_base, tb) - videoStart;
        pkt->pts += shift;
        pkt->dts = pkt->dts == AV_NOPTS_VALUE ? pkt->pts : pkt->dts + shift;
        av_packet_rescale_ts(pkt.get(), tb, target->time_base);
        int64_t& last = lastDts[static_cast<size_t>(target->index)];
        if (last != INT64_MIN && pkt->dts <= last) {
            pkt->dts = last + 1;
            pkt->pts = std::max(pkt->pts, pkt->dts);
        }
        last = pkt->dts;
        pkt->stream_index = target->index;
        pkt->pos = -1;
        if (int w = av_interleaved_write_frame(out, pkt.get()); w < 0)
            throw av::MediaError("Couldn't write \"screen-joined.mov\": " + av::errorText(w) + ".");
    }
    if (r != AVERROR_EOF)
        throw av::MediaError("Couldn't read \"" + part.path.filename().string() + "\": " + av::errorText(r) + ".");
}

} // namespace

std::vector<std::optional<double>> ScreenRecorder::join(const std::vector<fs::path>& parts)
{
    std::vector<std::optional<double>> lengths(parts.size());
    if (parts.empty())
        return lengths;
    av::quietLibraryLog();
    std::vector<PartPlan> placed;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::error_code e;
        if (!fs::exists(parts[i], e))
            continue; // a part that never got a picture made no file
        auto p = plan(parts[i]);
        if (!p)
            continue;
        lengths[i] = p->length();
        placed.push_back(std::move(*p));
    }
    if (parts.size() == 1)
        return lengths;
    if (placed.empty())
        throw QuorbelError("Couldn't join the parts of this take.");

    JoinedFile joined(parts.front().parent_path() / "screen-joined.mov");
    std::error_code ignored;
    fs::remove(joined.path(), ignored);
    try {
        AVFormatContext* raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, "mov", joined.path().c_str()) < 0 || !raw)
            throw QuorbelError("Couldn't join the parts of this take.");
        joined.out().reset(raw);
        AVFormatContext* out = raw;

        // The tracks: one video track with the first placed part's settings
        // and transform; audio tracks matched by position across the parts.
        size_t audioTracks = 0;
        for (const auto& p : placed)
            audioTracks = std::max(audioTracks, p.audio.size());
        AVStream* video = avformat_new_stream(out, nullptr);
        std::vector<AVStream*> audio;
        for (size_t k = 0; k < audioTracks; ++k)
            audio.push_back(avformat_new_stream(out, nullptr));
        if (!video || std::find(audio.begin(), audio.end(), nullptr) != audio.end())
            throw QuorbelError("Couldn't join the parts of this take.");
        {
            av::FormatInput first = av::openInput(placed.front().path);
            const AVStream* src = first->streams[placed.front().video];
            av::check(avcodec_parameters_copy(video->codecpar, src->codecpar), "Copying the video track");
            video->codecpar->codec_tag = src->codecpar->codec_tag;
            video->time_base = src->time_base;
            video->avg_frame_rate = src->avg_frame_rate;
            size_t size = 0;
            if (const uint8_t* m = av_stream_get_side_data(src, AV_PKT_DATA_DISPLAYMATRIX, &size); m && size) {
                uint8_t* dst = av_stream_new_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, size);
                if (dst)
                    std::memcpy(dst, m, size);
            }
        }
        for (size_t k = 0; k < audioTracks; ++k) {
            for (const auto& p : placed) {
                if (p.audio.size() <= k)
                    continue;
                av::FormatInput in = av::openInput(p.path);
                const AVStream* src = in->streams[p.audio[k]];
                av::check(avcodec_parameters_copy(audio[k]->codecpar, src->codecpar), "Copying an audio track");
                audio[k]->codecpar->codec_tag = 0;
                audio[k]->time_base = src->time_base;
                break;
            }
        }
        const int opened = avio_open(&out->pb, joined.path().c_str(), AVIO_FLAG_WRITE);
        if (opened < 0)
            throw av::MediaError("Couldn't create \"screen-joined.mov\": " + av::errorText(opened) + ".");
        av::check(avformat_write_header(out, nullptr), "Writing \"screen-joined.mov\"");

        std::vector<int64_t> lastDts(out->nb_streams, INT64_MIN);
        int64_t cursor = 0; // in the joined video track's time base
        for (const auto& p : placed) {
            copyPart(p, out, video, audio, cursor, lastDts);
            cursor += av_rescale_q(p.videoRange.end - p.videoRange.start, p.videoTimeBase, video->time_base);
        }
        av::check(av_write_trailer(out), "Finishing \"screen-joined.mov\"");
        av::check(avio_closep(&out->pb), "Finishing \"screen-joined.mov\"");
        joined.out().reset();
        // rename() replaces the first part in one step: screen.mov is always
        // either the first part as recorded or the whole joined movie.
        fs::rename(joined.path(), parts.front());
        joined.keep();
    } catch (const QuorbelError&) {
        throw;
    } catch (const fs::filesystem_error& e) {
        throw QuorbelError("Couldn't join the parts of this take: " + std::string(e.code().message()) + ".");
    }
    for (size_t i = 1; i < parts.size(); ++i)
        fs::remove(parts[i], ignored);
    return lengths;
}

} // namespace quorbel
