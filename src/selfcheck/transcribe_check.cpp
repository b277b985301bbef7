#include "selfcheck/transcribe_check.h"

#include "media/transcriber.h"
#include "model/json_support.h"
#include "platform/av/av_support.h"

#include <cstdio>

namespace quorbel::Bench {

std::string wordsText(const std::vector<TranscriptWord>& words)
{
    std::string out;
    for (const auto& w : words) {
        if (!out.empty())
            out += '\n';
        char time[48];
        std::snprintf(time, sizeof time, "%.2f\t", w.start);
        out += time + w.text;
    }
    return out;
}

std::filesystem::path wordsFile(const std::filesystem::path& input)
{
    auto path = input;
    path += ".words.txt";
    return path;
}

void transcribeCheck(const std::filesystem::path& input, const Completion& done)
{
    std::string text;
    try {
        // Any sound or video file, not only a take's own movies.
        text = wordsText(Transcriber::recognize(input, 0, std::nullopt, {}, av::InputFormat::audio));
    } catch (const std::exception& error) {
        text = "ERROR " + describe(error);
    }
    try {
        writeFileAtomically(wordsFile(input), text);
    } catch (const std::exception&) {
        // The check reports only through its file; an unwritable folder ends it quietly.
    }
    done();
}

} // namespace quorbel::Bench
