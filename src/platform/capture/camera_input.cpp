#include "platform/capture/camera_input.h"

#include "platform/av/av_support.h"
#include "platform/av/frame_converter.h"
#include "platform/capture/capture_log.h"
#include "platform/capture/host_clock.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/pixdesc.h>
}

namespace quorbel::capture {

namespace fs = std::filesystem;

namespace {

void registerDevices()
{
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

std::optional<CameraInfo> testCamera()
{
    const char* value = std::getenv("QUORBEL_TESTCAMERA");
    if (!value || !*value)
        return std::nullopt;
    const std::string text(value);
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        static std::once_flag once;
        std::call_once(once, [] { logLine("Camera: QUORBEL_TESTCAMERA must read format:spec, ignored"); });
        return std::nullopt;
    }
    CameraInfo c;
    c.id = kTestCameraID;
    c.name = "Test camera";
    c.format = text.substr(0, colon);
    c.url = text.substr(colon + 1);
    return c;
}

int xioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

std::string inputFormatName(uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG: return "mjpeg";
    case V4L2_PIX_FMT_YUYV: return "yuyv422";
    case V4L2_PIX_FMT_UYVY: return "uyvy422";
    case V4L2_PIX_FMT_NV12: return "nv12";
    case V4L2_PIX_FMT_YUV420: return "yuv420p";
    default: return {};
    }
}

std::vector<CameraMode> modesOf(int fd)
{
    std::vector<CameraMode> modes;
    v4l2_fmtdesc fmt {};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (fmt.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &fmt) == 0; ++fmt.index) {
        const std::string name = inputFormatName(fmt.pixelformat);
        if (name.empty())
            continue;
        v4l2_frmsizeenum size {};
        size.pixel_format = fmt.pixelformat;
        for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break; // stepwise sizes: the driver picks; left to its default
            v4l2_frmivalenum interval {};
            interval.pixel_format = fmt.pixelformat;
            interval.width = size.discrete.width;
            interval.height = size.discrete.height;
            for (interval.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
                if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE || interval.discrete.numerator == 0)
                    break;
                modes.push_back({static_cast<int>(size.discrete.width), static_cast<int>(size.discrete.height),
                                 static_cast<double>(interval.discrete.denominator) / interval.discrete.numerator,
                                 name});
            }
        }
    }
    return modes;
}

// by-id link per device node.
std::map<std::string, std::string> stableNames()
{
    std::map<std::string, std::string> names;
    std::error_code e;
    for (const auto& entry : fs::directory_iterator("/dev/v4l/by-id", e)) {
        std::error_code e2;
        const auto target = fs::canonical(entry.path(), e2);
        if (!e2)
            names.emplace(target.string(), entry.path().string());
    }
    return names;
}

} // namespace

std::vector<CameraInfo> listCameras()
{
    std::vector<CameraInfo> cameras;
    if (auto test = testCamera())
        cameras.push_back(*test);
    const auto links = stableNames();
    std::vector<fs::path> nodes;
    std::error_code e;
    for (const auto& entry : fs::directory_iterator("/dev", e)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) == 0 && name.size() > 5
            && std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            nodes.push_back(entry.path());
    }
    std::sort(nodes.begin(), nodes.end(), [](const fs::path& a, const fs::path& b) {
        return std::atoi(a.filename().c_str() + 5) < std::atoi(b.filename().c_str() + 5);
    });
    for (const auto& node : nodes) {
        const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability cap {};
        if (xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            // Metadata nodes of the same camera are not capture nodes.
            if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING)) {
                CameraInfo c;
                const auto link = links.find(node.string());
                c.id = link != links.end() ? link->second : node.string();
                c.name = reinterpret_cast<const char*>(cap.card);
                c.format = "video4linux2";
                c.url = node.string();
                c.modes = modesOf(fd);
                cameras.push_back(c);
            }
        }
        close(fd);
    }
    return cameras;
}

std::optional<CameraInfo> findCamera(const std::string& id)
{
    for (auto& c : listCameras())
        if (c.id == id)
            return c;
    return std::nullopt;
}

std::optional<CameraMode> highPreset(const std::vector<CameraMode>& modes)
{
    std::optional<CameraMode> best;
    auto rank = [](const CameraMode& m) {
        return std::make_tuple(static_cast<long>(m.width) * m.height, m.fps, m.inputFormat == "mjpeg");
    };
    for (const auto& m : modes) {
        if (m.width > 1920 || m.height > 1080 || m.fps < 24 - 1e-6)
            continue;
        if (!best || rank(m) > rank(*best))
            best = m;
    }
    return best;
}

struct CameraInput::Impl {
    av::FormatInput input;
    av::CodecContext decoder;
    int stream = -1;
    bool paced = false;
};

CameraInput::CameraInput() = default;

CameraInput::~CameraInput()
{
    stop();
}

void CameraInput::start(const CameraInfo& camera, FrameCallback onFrame, ErrorCallback onError)
{
    stop();
    registerDevices();
    av::quietLibraryLog();
    const AVInputFormat* format = av_find_input_format(camera.format.c_str());
    if (!format)
        throw QuorbelError("Couldn't open the camera \"" + camera.name + "\": no input \"" + camera.format + "\".");
    AVDictionary* options = nullptr;
    if (const auto mode = highPreset(camera.modes)) {
        av_dict_set(&options, "video_size", (std::to_string(mode->width) + "x" + std::to_string(mode->height)).c_str(), 0);
        av_dict_set(&options, "framerate", std::to_string(mode->fps).c_str(), 0);
        av_dict_set(&options, "input_format", mode->inputFormat.c_str(), 0);
    }
    AVFormatContext* raw = nullptr;
    const int r = avformat_open_input(&raw, camera.url.c_str(), format, &options);
    av_dict_free(&options);
    if (r < 0)
        throw QuorbelError("Couldn't open the camera \"" + camera.name + "\": " + av::errorText(r) + ".");
    auto impl = std::make_unique<Impl>();
    impl->input.reset(raw);
    try {
        av::check(avformat_find_stream_info(raw, nullptr), "Reading the camera");
        impl->stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (impl->stream < 0)
            throw QuorbelError("The camera \"" + camera.name + "\" gives no picture.");
        impl->decoder = av::openDecoder(raw->streams[impl->stream], 1);
    } catch (const QuorbelError& e) {
        throw QuorbelError("Couldn't open the camera \"" + camera.name + "\": " + e.message());
    }
    // A device delivers at its own pace; a generated source as fast as it can.
    impl->paced = camera.format != "video4linux2";
    impl_ = std::move(impl);
    running_ = true;
    thread_ = std::jthread([this, onFrame = std::move(onFrame), onError = std::move(onError),
                            name = camera.name](std::stop_token stop) {
        Impl& s = *impl_;
        const AVStream* st = s.input->streams[s.stream];
        av::PacketPtr packet = av::makePacket();
        av::FramePtr decoded = av::makeFrame();
        av::FrameConverter converter;
        double startHost = 0;
        int64_t startPts = AV_NOPTS_VALUE;
        std::string failure;
        while (!stop.stop_requested()) {
            const int rr = av_read_frame(s.input.get(), packet.get());
            if (rr == AVERROR(EAGAIN))
                continue;
            if (rr < 0) {
                failure = "the camera \"" + name + "\" stopped: " + av::errorText(rr);
                break;
            }
            if (packet->stream_index != s.stream) {
                av_packet_unref(packet.get());
                continue;
            }
            double arrived = 0;
            if (s.paced && packet->pts != AV_NOPTS_VALUE) {
                if (startPts == AV_NOPTS_VALUE) {
                    startPts = packet->pts;
                    startHost = hostTime();
                }
                const double due = startHost + static_cast<double>(packet->pts - startPts) * av_q2d(st->time_base);
                while (!stop.stop_requested() && hostTime() < due)
                    sleepUntilHostTime(std::min(due, hostTime() + 0.05));
                // A generated picture is taken at its due time, however late
                // it is handed on.
                arrived = due;
            } else {
                arrived = hostTime();
            }
            const int sent = avcodec_send_packet(s.decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                continue; // one damaged picture
            while (avcodec_receive_frame(s.decoder.get(), decoded.get()) == 0) {
                try {
                    auto frame = converter.convert(decoded.get(), {av::PixelFormat::yuv420p, av::ColorRange::video});
                    if (onFrame)
                        onFrame(frame, arrived);
                } catch (const QuorbelError&) {
                    // A picture that cannot be converted is skipped.
                }
                av_frame_unref(decoded.get());
            }
        }
        running_ = false;
        if (!failure.empty() && !stop.stop_requested() && onError)
            onError(failure);
    });
}

void CameraInput::stop()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    impl_.reset();
    running_ = false;
}

} // namespace quorbel::capture
