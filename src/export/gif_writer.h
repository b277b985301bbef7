#pragma once
// A streaming animated-GIF writer: the header with the looping extension,
// then one image at a time with its own 256-colour palette and delay, then the
// trailer. Only the frame being written is held in memory.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorbel {

class GifWriter {
public:
    // Opens `path` for writing (truncating it). False when it cannot be opened.
    bool open(const std::filesystem::path& path, int width, int height, int loopCount);

    // One full-size picture: `indices` (width × height bytes, rows `stride`
    // apart, top row first) into `palette` (256 entries of 0xAARRGGBB; the
    // alpha is ignored), shown for `delay` hundredths of a second.
    bool addFrame(const std::uint8_t* indices, int stride, const std::uint32_t* palette, int delay);

    // Writes the trailer and closes the file; false when anything failed.
    bool finish();
    bool ok() const { return file_ && !failed_; }

private:
    void put(const void* data, size_t n);
    void putByte(std::uint8_t b) { put(&b, 1); }
    void putShort(int v);
    void encodeImage(const std::uint8_t* indices, int stride);

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_; // the writer moves but never copies
    bool failed_ = false;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> out_;       // LZW output of one frame, before sub-blocking
    std::vector<std::int32_t> keys_;      // LZW dictionary (open addressing)
    std::vector<std::uint16_t> codes_;
};

} // namespace quorbel
