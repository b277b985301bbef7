#include "export/gif_writer.h"

#include <algorithm>
#include <cstring>

namespace quorbel {

namespace {
constexpr int kMinCodeSize = 8; // 256-colour pictures
constexpr int kHashSize = 1 << 14;
constexpr int kMaxCode = 4095;
} // namespace

bool GifWriter::open(const std::filesystem::path& path, int width, int height, int loopCount)
{
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return false;
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_)
        return false;
    width_ = width;
    height_ = height;
    put("GIF89a", 6);
    putShort(width);
    putShort(height);
    putByte(0x70); // no global colour table; 8 bits of colour resolution
    putByte(0);    // background colour index
    putByte(0);    // square pixels
    // Looping application extension.
    const std::uint8_t netscape[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01};
    put(netscape, sizeof netscape);
    putShort(std::clamp(loopCount, 0, 65535));
    putByte(0);
    keys_.assign(kHashSize, -1);
    codes_.assign(kHashSize, 0);
    return ok();
}

void GifWriter::put(const void* data, size_t n)
{
    if (!file_ || failed_)
        return;
    if (std::fwrite(data, 1, n, file_.get()) != n)
        failed_ = true;
}

void GifWriter::putShort(int v)
{
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)};
    put(b, 2);
}

bool GifWriter::addFrame(const std::uint8_t* indices, int stride, const std::uint32_t* palette, int delay)
{
    if (!ok())
        return false;
    // Graphic control: keep the picture (disposal 1), no transparency.
    const std::uint8_t gce[] = {0x21, 0xF9, 0x04, 0x04};
    put(gce, sizeof gce);
    putShort(std::clamp(delay, 0, 65535));
    putByte(0);
    putByte(0);
    // Image descriptor with a local table of 256 colours.
    putByte(0x2C);
    putShort(0);
    putShort(0);
    putShort(width_);
    putShort(height_);
    putByte(0x80 | 0x07);
    std::uint8_t table[256 * 3];
    for (int i = 0; i < 256; ++i) {
        table[3 * i] = static_cast<std::uint8_t>(palette[i] >> 16);
        table[3 * i + 1] = static_cast<std::uint8_t>(palette[i] >> 8);
        table[3 * i + 2] = static_cast<std::uint8_t>(palette[i]);
    }
    put(table, sizeof table);
    putByte(kMinCodeSize);
    encodeImage(indices, stride);
    for (size_t at = 0; at < out_.size(); at += 255) {
        const size_t n = std::min<size_t>(255, out_.size() - at);
        putByte(static_cast<std::uint8_t>(n));
        put(out_.data() + at, n);
    }
    putByte(0); // end of the image data
    return ok();
}

void GifWriter::encodeImage(const std::uint8_t* indices, int stride)
{
    out_.clear();
    std::uint32_t bits = 0;
    int bitCount = 0;
    int codeSize = kMinCodeSize + 1;
    const int clearCode = 1 << kMinCodeSize;
    int lastCode = clearCode + 1; // the last code in use
    const auto emit = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            out_.push_back(static_cast<std::uint8_t>(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    const auto reset = [&] {
        std::fill(keys_.begin(), keys_.end(), -1);
        codeSize = kMinCodeSize + 1;
        lastCode = clearCode + 1;
    };
    reset();
    emit(clearCode);
    int current = indices[0];
    bool first = true;
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* row = indices + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width_; ++x) {
            if (first) {
                first = false;
                continue;
            }
            const int c = row[x];
            const std::int32_t key = (current << 8) | c;
            std::uint32_t h = (static_cast<std::uint32_t>(key) * 2654435761u) >> (32 - 14);
            while (keys_[h] != -1 && keys_[h] != key)
                h = (h + 1) & (kHashSize - 1);
            if (keys_[h] == key) {
                current = codes_[h];
                continue;
            }
            emit(current);
            keys_[h] = key;
            codes_[h] = static_cast<std::uint16_t>(++lastCode);
            if (lastCode >= (1 << codeSize))
                ++codeSize;
            if (lastCode == kMaxCode) {
                emit(clearCode);
                reset();
            }
            current = c;
        }
    }
    emit(current);
    emit(clearCode + 1);
    if (bitCount > 0)
        out_.push_back(static_cast<std::uint8_t>(bits & 0xFF));
}

bool GifWriter::finish()
{
    putByte(0x3B);
    if (!file_)
        return false;
    const bool flushed = std::fflush(file_.get()) == 0;
    const bool closed = std::fclose(file_.release()) == 0;
    return flushed && closed && !failed_;
}

} // namespace quorbel
