#pragma once
// Frontal face detection with OpenCV's Haar cascade
// (haarcascade_frontalface_default.xml from opencv-data).
//
// A cascade classifier keeps scratch state while it runs, so every thread
// keeps one of its own.

#include "platform/vision/gray_image.h"

#include <filesystem>
#include <vector>

namespace quorbel::vision {

struct FaceBox {
    int x = 0, y = 0, width = 0, height = 0; // pixels of the picture, origin top left
    double confidence = 0;                   // 0 … 1
};

namespace FaceDetector {

// Faces found in the part `x, y, width, height` (pixels, clipped to the
// picture) of `picture`, in picture coordinates. `shortSide` > 0 first scales
// that part down (never up) so its shorter side has that many pixels, which
// finds large faces quickly; 0 looks at it at full size, which finds small ones.
// Throws EngineUnavailable when the cascade cannot be loaded.
std::vector<FaceBox> detect(const GrayImage& picture, int x, int y, int width, int height, int shortSide = 0);

// The detector's level weight turned into a 0–1 confidence: 1 − e^(−w/4).
// Monotonic; measured on 1080p screens, real faces weigh 1.8 to 6.5 (0.36 to
// 0.8), faces under a 0.7-strength blur 0.9 to 2.2 (at most 0.42), so the
// lowest confidence kept, 0.3, keeps real faces and a check at 0.5 tells a
// blurred face from a readable one.
double confidence(double levelWeight);

// The cascade file; tests point it elsewhere to see an engine that cannot start.
std::filesystem::path cascadeFile();
void setCascadeFile(const std::filesystem::path& file);

} // namespace FaceDetector

} // namespace quorbel::vision
