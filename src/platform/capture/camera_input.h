#pragma once
// Cameras: the V4L2 capture nodes (/dev/video*) read through libavdevice,
// which decodes their MJPEG or YUYV alike, and a test camera given as any
// FFmpeg input in QUORBEL_TESTCAMERA ("format:spec", for example
// "lavfi:testsrc2=size=1280x720:rate=30"), paced in real time.

#include "platform/av/video_frame.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorbel::capture {

struct CameraMode {
    int width = 0;
    int height = 0;
    double fps = 0;
    std::string inputFormat; // FFmpeg's name of the camera's pixel format ("mjpeg", "yuyv422")
    bool operator==(const CameraMode&) const = default;
};

struct CameraInfo {
    std::string id;     // the /dev/v4l/by-id link (stable across plugging), else the node's path
    std::string name;   // the driver's card name; "Test camera" for the injected one
    std::string format; // FFmpeg input format: "video4linux2", or the test camera's
    std::string url;    // what that format opens: the node, or the test camera's spec
    std::vector<CameraMode> modes;
};

inline constexpr const char* kTestCameraID = "quorbel-test-camera";

// The cameras on this machine, the test camera first when QUORBEL_TESTCAMERA
// is set. Never fails: a node that cannot be asked is left out.
std::vector<CameraInfo> listCameras();
std::optional<CameraInfo> findCamera(const std::string& id);

// The mode a recording asks for: the largest picture of at most 1920 × 1080
// offered at 24 frames a second or more (the fastest such rate; MJPEG before
// raw YUYV at equal size and rate). Nothing when no mode qualifies.
std::optional<CameraMode> highPreset(const std::vector<CameraMode>& modes);

class CameraInput {
public:
    // Each picture as 4:2:0 (video range, tags of the camera kept) with the
    // host time it arrived at. Called on the camera's thread.
    using FrameCallback = std::function<void(const std::shared_ptr<av::VideoFrame>& frame, double hostTime)>;
    // The camera stopped delivering (unplugged, a read error): called once,
    // on the camera's thread, with a sentence saying why.
    using ErrorCallback = std::function<void(const std::string& message)>;

    CameraInput();
    ~CameraInput();
    CameraInput(const CameraInput&) = delete;
    CameraInput& operator=(const CameraInput&) = delete;

    // Opens the camera (in its high-preset mode when it has modes) and starts
    // delivering. Throws QuorbelError when it cannot be opened.
    void start(const CameraInfo& camera, FrameCallback onFrame, ErrorCallback onError);
    void stop();
    bool isRunning() const { return running_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::jthread thread_;
    std::atomic<bool> running_ {false};
};

} // namespace quorbel::capture
