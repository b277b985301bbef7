#pragma once
// On-screen text recognition on Tesseract's LSTM engine (English).
//
// Tesseract's API object is not safe to share between threads and takes a
// while to start, so every thread that recognises keeps one of its own for
// its whole life. The engine's OpenMP threads are limited to one before the
// first API object exists: parallelism comes from running several pictures
// at once, never from splitting one.

#include "platform/vision/gray_image.h"

#include <string>
#include <vector>

namespace quorbel::vision {

struct RecognizedWord {
    std::string text; // UTF-8
    int left = 0;     // pixels, right edge excluded
    int right = 0;
};

struct RecognizedLine {
    std::string text; // UTF-8, the words joined by single spaces
    int left = 0, top = 0, width = 0, height = 0; // pixels, origin top left
    std::vector<RecognizedWord> words;
};

namespace TextRecognizer {

// The lines of `picture`, top to bottom as the page layout orders them.
// Throws EngineUnavailable when the engine cannot start on this thread, and
// QuorbelError when it fails on this picture.
std::vector<RecognizedLine> recognize(const GrayImage& picture);

} // namespace TextRecognizer

} // namespace quorbel::vision
