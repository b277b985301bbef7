// bench_capture: what recording costs on this machine. Run it on an X display
// with a PulseAudio server (./test's services will do):
//
//   bench_capture [seconds of each recording, 30 by default]
//
// Prints the pieces (X connect and first grab, one 1080p grab with the X
// server's CPU, the 4:2:0 conversion, x264 per frame by preset with its
// picture quality, the encoder's start, a camera-like 720p30 stream) and then
// records 1920 × 1080 at 60 frames a second of a desktop-like and of a
// full-motion screen painted by another process, with frames, drops, the
// longest gap, CPU of this process and of the X server, and the start,
// pause and resume latencies. Last, a recorder killed 4 s in: how much of the
// screen file is lost.
#include "export/yuv_conversion.h"
#include "platform/av/asset.h"
#include "platform/av/video_reader.h"
#include "platform/capture/host_clock.h"
#include "platform/capture/screen_grabber.h"
#include "platform/capture/shareable_content.h"
#include "platform/capture/audio_capture.h"
#include "platform/capture/camera_input.h"
#include "recording/capture_engine.h"
#include "recording/live_movie_writer.h"
#include "recording/screen_recorder.h"
#include "selfcheck/frame_stats.h"

#include "process_cpu.h"

#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace quorbel;
using capture::hostTime;
using bench::cpuSeconds;
using bench::processCpu;
using bench::xServerPid;

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string range(const std::vector<double>& v, double scale = 1000, const char* unit = "ms")
{
    if (v.empty())
        return "none";
    char text[160];
    std::snprintf(text, sizeof text, "median %.2f %s (%.2f–%.2f)", median(v) * scale, unit,
                  *std::min_element(v.begin(), v.end()) * scale, *std::max_element(v.begin(), v.end()) * scale);
    return text;
}

struct Painter {
    explicit Painter(const QStringList& args)
    {
        const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
        p.start(QString::fromStdString((self.parent_path() / "tests" / "capture_test_painter").string()), args);
        p.waitForStarted(10000);
        while (p.state() == QProcess::Running && !p.canReadLine())
            p.waitForReadyRead(200);
        p.readLine();
    }
    ~Painter()
    {
        p.kill();
        p.waitForFinished(5000);
    }
    QProcess p;
};

// Synthetic 1080p pictures: a desktop (a window moving over a still
// background, text appearing) or full motion (every block new).
void paint(av::VideoFrame& f, int i, bool motion)
{
    const int w = f.width(), h = f.height();
    auto fill = [&](int x0, int y0, int fw, int fh, uint32_t rgb) {
        for (int y = std::max(0, y0); y < std::min(h, y0 + fh); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(f.plane(0) + static_cast<size_t>(y) * f.stride(0));
            std::fill(row + std::max(0, x0), row + std::min(w, x0 + fw), rgb | 0xff000000u);
        }
    };
    if (motion) {
        uint32_t seed = static_cast<uint32_t>(i) * 2654435761u;
        for (int y = 0; y < h; y += 40)
            for (int x = 0; x < w; x += 40) {
                seed = seed * 1664525u + 1013904223u;
                fill(x, y, 40, 40, seed >> 8);
            }
        return;
    }
    fill(0, 0, w, h, 0x5a6b7c);
    const int wx = (i * 6) % (w - 800), wy = 200;
    fill(wx, wy, 800, 500, 0xf2f2f2);
    fill(wx, wy, 800, 28, 0x3d5a80);
    for (int c = 0; c < (i / 6) % 600; ++c)
        fill(wx + 16 + (c % 60) * 12, wy + 44 + (c / 60) * 20, 9, 14, 0x202020);
}

// PSNR of the luma of `decoded` against `original` (both 4:2:0 video range).
double psnr(const av::VideoFrame& a, const av::VideoFrame& b)
{
    double se = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uint8_t* ra = a.plane(0) + static_cast<size_t>(y) * a.stride(0);
        const uint8_t* rb = b.plane(0) + static_cast<size_t>(y) * b.stride(0);
        for (int x = 0; x < a.width(); ++x) {
            const double d = double(ra[x]) - rb[x];
            se += d * d;
        }
    }
    const double mse = se / (double(a.width()) * a.height());
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Encoder settings as live recordings use them: constant quality, no
// B-frames, a key frame each second; times in frames.
av::VideoEncoderSettings liveSettings(int width, int height, const char* preset, int crf, int threads, int fps)
{
    av::VideoEncoderSettings s;
    s.width = width;
    s.height = height;
    s.preset = preset;
    s.encoderParams = "crf=" + std::to_string(crf);
    s.allowFrameReordering = false;
    s.maxKeyFrameInterval = fps;
    s.threads = threads;
    s.timeBase = AVRational {1, fps};
    return s;
}

void encoderFigures(const fs::path& folder)
{
    std::printf("\nx264 per 1080p frame (crf 20, no B-frames, as the screen is recorded):\n");
    constexpr int kFrames = 90;
    auto bgra = av::VideoFrame::allocate(av::PixelFormat::bgra, 1920, 1080);
    for (bool motion : {false, true}) {
        std::vector<std::shared_ptr<av::VideoFrame>> sources;
        for (int i = 0; i < kFrames; ++i) {
            paint(*bgra, i, motion);
            auto yuv = av::VideoFrame::allocate(av::PixelFormat::yuv420p, 1920, 1080, av::ColorRange::video,
                                                av::ColorMatrix::bt709, false);
            bgraToYuv420(*bgra, *yuv);
            sources.push_back(yuv);
        }
        for (const char* preset : {"ultrafast", "superfast", "veryfast"}) {
            for (int threads : {1, 0}) {
                const fs::path out = folder / "enc.mov";
                av::MediaWriter w(out, av::MediaWriter::Container::mov);
                const int in = w.addVideoInput(liveSettings(1920, 1080, preset, 20, threads, 60));
                w.start();
                const double c0 = cpuSeconds(), t0 = hostTime();
                for (int i = 0; i < kFrames; ++i)
                    w.appendVideo(in, *sources[static_cast<size_t>(i)], i);
                w.finish();
                const double cpu = (cpuSeconds() - c0) / kFrames, wall = (hostTime() - t0) / kFrames;
                // Quality: luma PSNR of the decoded file against what went in.
                auto track = av::Asset::open(out)->tracks(av::MediaKind::video).front();
                av::VideoTrackReader reader(track, {{av::PixelFormat::yuv420p, av::ColorRange::video}});
                std::vector<double> q;
                for (int i = 0; i < kFrames; ++i)
                    if (auto f = reader.next())
                        q.push_back(psnr(*sources[static_cast<size_t>(i)], *f));
                std::printf("  %-7s %-9s threads %-4s CPU %6.2f ms/frame, wall %6.2f ms/frame, PSNR %.2f dB, %.2f MB/s at 60 fps\n",
                            motion ? "motion" : "desktop", preset, threads ? "1" : "auto", cpu * 1000, wall * 1000,
                            median(q), fs::file_size(out) * 60.0 / kFrames / 1e6);
            }
        }
    }
    // Camera-like: 1280 × 720 at 30 fps, one thread, in cores.
    std::printf("\ncamera-like 720p30, one thread:\n");
    auto cam = av::VideoFrame::allocate(av::PixelFormat::bgra, 1280, 720);
    for (const char* preset : {"ultrafast", "superfast"}) {
        av::MediaWriter w(folder / "cam.mov", av::MediaWriter::Container::mov);
        const int in = w.addVideoInput(liveSettings(1280, 720, preset, 23, 1, 30));
        w.start();
        auto yuv = av::VideoFrame::allocate(av::PixelFormat::yuv420p, 1280, 720, av::ColorRange::video,
                                            av::ColorMatrix::bt709, false);
        double cpu = 0;
        for (int i = 0; i < 150; ++i) {
            // A person in front of a still room: a moving patch over a gradient.
            for (int y = 0; y < 720; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(cam->plane(0) + static_cast<size_t>(y) * cam->stride(0));
                for (int x = 0; x < 1280; ++x)
                    row[x] = 0xff000000u | (uint32_t(x / 5) << 16) | (uint32_t(y / 3) << 8)
                        | uint32_t((std::abs(x - 640 - 40 * std::sin(i * 0.1)) < 200 && y > 200) ? 200 : 40);
            }
            bgraToYuv420(*cam, *yuv);
            const double c0 = cpuSeconds();
            w.appendVideo(in, *yuv, i);
            cpu += cpuSeconds() - c0;
        }
        const double c0 = cpuSeconds();
        w.finish();
        cpu += cpuSeconds() - c0;
        std::printf("  %-9s %.2f ms/frame = %.2f core\n", preset, cpu / 150 * 1000, cpu / 150 * 30);
    }
}

void pieces(const fs::path& folder)
{
    std::vector<double> connect;
    for (int i = 0; i < 10; ++i) {
        const double t0 = hostTime();
        capture::ScreenGrabber g(1);
        g.useRegion({0, 0, 1920, 1080});
        auto r = g.grab();
        connect.push_back(hostTime() - t0);
    }
    std::printf("X connect + first 1080p grab: %s\n", range(connect).c_str());
    capture::ScreenGrabber g(2);
    g.useRegion({0, 0, 1920, 1080});
    std::vector<double> grabs;
    const pid_t x = xServerPid();
    const double x0 = processCpu(x);
    for (int i = 0; i < 300; ++i) {
        const double t0 = hostTime();
        auto r = g.grab();
        grabs.push_back(hostTime() - t0);
    }
    const double xcpu = (processCpu(x) - x0) / 300;
    std::printf("1080p grab (MIT-SHM %s): %s; X server CPU %.2f ms per grab%s\n", g.usesSharedMemory() ? "yes" : "no",
                range(grabs).c_str(), xcpu * 1000, x ? "" : " (X server not found)");
    auto bgra = g.grab().frame;
    auto yuv = av::VideoFrame::allocate(av::PixelFormat::yuv420p, 1920, 1080, av::ColorRange::video,
                                        av::ColorMatrix::bt709, false);
    std::vector<double> conv;
    for (int i = 0; i < 200; ++i) {
        const double t0 = hostTime();
        bgraToYuv420(*bgra, *yuv);
        conv.push_back(hostTime() - t0);
    }
    std::printf("BGRA → 4:2:0, 1080p: %s\n", range(conv).c_str());
    std::vector<double> open;
    for (int i = 0; i < 8; ++i) {
        LiveMovieSettings s;
        s.path = folder / "open.mov";
        s.video = liveSettings(1920, 1080, "superfast", 20, 0, 60);
        s.audio = true;
        const double t0 = hostTime();
        LiveMovieWriter w(s);
        open.push_back(hostTime() - t0);
    }
    std::printf("x264 + AAC encoder open: %s\n", range(open).c_str());
}

void recording(const fs::path& folder, const char* content, double seconds)
{
    Painter painter({content, "0", "0", "1920", "1080"});
    ContentFilter filter;
    filter.display = capture::fetchShareableContent(6).displays.front();
    ScreenRecorder r;
    const fs::path movie = folder / (std::string(content) + ".mov");
    const pid_t x = xServerPid();
    const double c0 = cpuSeconds(), x0 = processCpu(x), t0 = hostTime();
    r.start(filter, 1920, 1080, std::nullopt, false, movie);
    while (r.partStarts->get().empty() && hostTime() < t0 + 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double firstFrame = r.partStarts->get().empty() ? NAN : r.partStarts->get()[0] - t0;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    r.stop();
    const double wall = hostTime() - t0;
    const double cpu = cpuSeconds() - c0, xcpu = processCpu(x) - x0;
    std::printf("\n%s, %.0f s of 1920 × 1080 at 60: %s\n", content, seconds, Bench::frameStats(movie).c_str());
    {
        // Where the gaps are: at the start (encoder warming up) or spread.
        std::vector<double> times;
        auto track = av::Asset::open(movie)->tracks(av::MediaKind::video).front();
        av::VideoTrackReader reader(track, {});
        while (const AVFrame* f = reader.nextRaw())
            times.push_back(static_cast<double>(f->pts) * av_q2d(track->timeBase));
        std::string at;
        double firstHalf = 0;
        for (size_t i = 1; i < times.size(); ++i) {
            if (times[i] - times[i - 1] > 0.05 && at.size() < 80)
                at += " " + std::to_string(times[i - 1]).substr(0, 5) + "s";
            if (times[i - 1] < 0.5)
                firstHalf = std::max(firstHalf, times[i] - times[i - 1]);
        }
        std::printf("  longest gap in the first 0.5 s: %.0f ms\n", firstHalf * 1000);
        if (!at.empty())
            std::printf("  gaps after:%s\n", at.c_str());
    }
    std::printf("  grabbed %d, dropped %d; CPU: Quorbel %.2f core, X server %.2f core; start → first frame %.0f ms\n",
                r.framesGrabbed(), r.framesDropped(), cpu / wall, xcpu / wall, firstFrame * 1000);
    // Pause and resume latencies, five rounds.
    std::vector<double> pauses, resumes;
    const fs::path parted = folder / (std::string(content) + "-parts.mov");
    r.start(filter, 1920, 1080, std::nullopt, false, parted);
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        double t = hostTime();
        r.pause();
        pauses.push_back(hostTime() - t);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const size_t before = r.partStarts->get().size();
        t = hostTime();
        r.resume();
        const auto starts = r.partStarts->get();
        if (starts.size() > before)
            resumes.push_back(starts.back() - t);
    }
    r.stop();
    for (const auto& p : r.parts())
        fs::remove(p);
    std::printf("  pause → part closed: %s; resume → first frame: %s\n", range(pauses).c_str(),
                range(resumes).c_str());
}

void killed(const fs::path& folder)
{
    // A recorder in a child process, killed 4 s after its first picture.
    std::vector<double> lost;
    for (int round = 0; round < 3; ++round) {
        const fs::path movie = folder / ("killed" + std::to_string(round) + ".mov");
        int pipefd[2];
        if (pipe(pipefd) != 0)
            return;
        const pid_t child = fork();
        if (child == 0) {
            ScreenRecorder r;
            ContentFilter filter;
            filter.display = capture::fetchShareableContent(6).displays.front();
            r.start(filter, 1920, 1080, std::nullopt, false, movie);
            const double start = r.partStarts->get().empty() ? hostTime() : r.partStarts->get()[0];
            if (write(pipefd[1], &start, sizeof start) != sizeof start)
                _exit(1);
            for (;;)
                pause();
        }
        double start = 0;
        if (read(pipefd[0], &start, sizeof start) != sizeof start)
            return;
        capture::sleepUntilHostTime(start + 4);
        const double killedAt = hostTime();
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(pipefd[0]);
        close(pipefd[1]);
        std::vector<double> times;
        try {
            auto track = av::Asset::open(movie)->tracks(av::MediaKind::video).front();
            av::VideoTrackReader reader(track, {});
            while (const AVFrame* f = reader.nextRaw())
                times.push_back(static_cast<double>(f->pts) * av_q2d(track->timeBase));
        } catch (const std::exception&) {
        }
        lost.push_back(killedAt - start - (times.empty() ? 0 : times.back()));
    }
    std::printf("\nSIGKILL 4 s in, fragmented screen file: %s lost\n", range(lost, 1, "s").c_str());
}

// The camera engine with a generated 720p30 camera: its cost while only
// previewing (the generated source and its conversion, which a real camera
// replaces with its own decoding) and while recording with the microphone.
void cameraEngine(const fs::path& folder, double seconds)
{
    setenv("QUORBEL_TESTCAMERA", "lavfi:testsrc2=size=1280x720:rate=30", 1);
    std::optional<std::string> mic;
    try {
        mic = capture::queryAudioServer().defaultSource;
    } catch (const QuorbelError&) {
    }
    auto configure = [](CaptureEngine& e, std::optional<std::string> m, bool rec) {
        std::promise<void> done;
        e.configure(std::string(capture::kTestCameraID), std::move(m), rec, [&] { done.set_value(); });
        done.get_future().wait();
    };
    CaptureEngine engine;
    configure(engine, std::nullopt, false);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double c0 = cpuSeconds(), t0 = hostTime();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double preview = (cpuSeconds() - c0) / (hostTime() - t0);
    configure(engine, mic, true);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const fs::path movie = folder / "capture.mov";
    c0 = cpuSeconds();
    t0 = hostTime();
    engine.startRecording(movie);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    engine.stopRecording();
    while (!engine.finished->get())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double recording = (cpuSeconds() - c0) / (hostTime() - t0);
    engine.shutdown(4);
    std::printf("\ncamera engine, generated 720p30%s: preview %.2f core, recording %.2f core (recording costs %.2f core)\n"
                "  capture.mov: %s\n",
                mic ? " + microphone" : "", preview, recording, recording - preview, Bench::frameStats(movie).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    std::printf("bench_capture: %ld processors, load %s\n", sysconf(_SC_NPROCESSORS_ONLN),
                bench::loadAverage().c_str());
    killed(folder); // first: the child is forked before this process has threads
    pieces(folder);
    encoderFigures(folder);
    recording(folder, "desktop", seconds);
    recording(folder, "motion", seconds);
    cameraEngine(folder, std::min(seconds, 15.0));
    std::printf("\nload at the end: %s\n", bench::loadAverage().c_str());
    return 0;
}
