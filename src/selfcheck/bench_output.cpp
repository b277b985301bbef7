#include "selfcheck/bench_output.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quorbel::Bench {

std::string fixed(double value, int decimals, int width)
{
    std::string text;
    if (std::isnan(value)) {
        text = "nan";
    } else if (std::isinf(value)) {
        text = value < 0 ? "-inf" : "inf";
    } else {
        // to_chars never consults the locale; 400 characters hold any double.
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        text.assign(buffer, result.ec == std::errc() ? result.ptr : buffer);
    }
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}

std::string padRight(std::string_view text, int width)
{
    int characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++characters;
    std::string out(text);
    if (characters < width)
        out.append(static_cast<size_t>(width - characters), ' ');
    return out;
}

namespace {
std::mutex& outputLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

void say(std::string_view line)
{
    std::lock_guard lock(outputLock());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void endProcess(int status)
{
    {
        std::lock_guard lock(outputLock());
        std::fflush(stdout);
        std::fflush(stderr);
    }
    std::_Exit(status);
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace quorbel::Bench
