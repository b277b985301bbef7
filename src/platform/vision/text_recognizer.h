#pragma once
// On-screen text recognition on Tesseract's LSTM engine (English).
//
// Tesseract's API object is not safe to share between threads and takes a
// while to start, so every thread that recognises keeps one of its own for
// its whole life. The engine's OpenMP threads are limited to one before the
// first API object exists: parallelism comes from running several pictures
// at once, never from splitting one.

#include "platform/vision/gray_image.h"

#include <cstddef>
#include <memory>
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

enum class Layout {
    // Lines found from the ink, each read by itself.
    inkLines,
    // The engine's own page layout: slower on dense pages, the reference the
    // ink lines are measured against.
    wholePage,
};

// The lines read on the earlier pictures of one reading of a movie, shared by
// its threads. A line whose pixels match one read before (scrolled, or on a
// picture that changed elsewhere) takes that reading, moved to its place,
// instead of being read again. Pixels match when the two lines are the same
// size and no pixel differs by more than the noise of a video codec, far less
// than a changed letter makes. The oldest lines are forgotten first.
class LineMemory {
public:
    explicit LineMemory(std::size_t capacity = 1024);
    ~LineMemory();
    LineMemory(const LineMemory&) = delete;
    LineMemory& operator=(const LineMemory&) = delete;

    struct State;

private:
    friend std::vector<RecognizedLine> recognize(const GrayImage&, Layout, LineMemory*);
    std::unique_ptr<State> state_;
};

// The lines of `picture`, top to bottom. With ink lines, `memory` (when given)
// saves reading lines read before. Throws EngineUnavailable when the engine
// cannot start on this thread, and QuorbelError when it fails on this picture.
std::vector<RecognizedLine> recognize(const GrayImage& picture, Layout layout = Layout::inkLines,
                                      LineMemory* memory = nullptr);

} // namespace TextRecognizer

} // namespace quorbel::vision
