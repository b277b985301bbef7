#pragma once
// Damage done on purpose to a QuickTime file made by the tests (header only,
// so the benchmarks can use it too).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quorbel::test {

namespace detail {

inline std::uint64_t readBig(const std::string& b, std::size_t at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

inline void zeroBytes(std::string& b, std::size_t at, std::size_t count)
{
    for (std::size_t i = 0; i < count && at + i < b.size(); ++i)
        b[at + i] = '\0';
}

// Zeroes the duration fields of the movie, track and media headers and every
// sample's duration in the time-to-sample tables of the boxes in [begin, end).
inline void zeroDurationsIn(std::string& b, std::size_t begin, std::size_t end)
{
    std::size_t i = begin;
    while (i + 8 <= end) {
        std::uint64_t size = readBig(b, i, 4);
        const std::string type = b.substr(i + 4, 4);
        std::size_t header = 8;
        if (size == 1) {
            size = readBig(b, i + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - i;
        }
        if (size < header || i + size > end)
            return;
        const std::size_t c = i + header;
        if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl") {
            zeroDurationsIn(b, c, i + size);
        } else if (type == "mvhd" || type == "mdhd" || type == "tkhd") {
            const bool wide = b[c] == 1; // version 1: 64-bit times
            const std::size_t at = type == "tkhd" ? (wide ? 28 : 20) : (wide ? 24 : 16);
            zeroBytes(b, c + at, wide ? 8 : 4);
        } else if (type == "stts") {
            const std::uint64_t entries = readBig(b, c + 4, 4);
            for (std::uint64_t k = 0; k < entries; ++k)
                zeroBytes(b, c + 8 + k * 8 + 4, 4);
        }
        i += size;
    }
}

} // namespace detail

// Copies the movie `from` to `to` with every duration field and every sample
// duration zeroed: its pictures are all there, but none advances in time.
// False when `from` cannot be read or `to` written.
inline bool writeZeroDurationCopy(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof())
        return false;
    detail::zeroDurationsIn(bytes, 0, bytes.size());
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace quorbel::test
