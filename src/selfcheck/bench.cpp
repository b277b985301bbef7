#include "selfcheck/bench.h"

#include "pipeline/compositor.h"
#include "selfcheck/audio_checks.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/capture_test.h"
#include "selfcheck/check_runner.h"
#include "selfcheck/key_test.h"
#include "selfcheck/layout_checks.h"
#include "selfcheck/planner_checks.h"
#include "selfcheck/preview_checks.h"
#include "selfcheck/privacy_checks.h"
#include "selfcheck/prompter_check.h"
#include "selfcheck/quality_check.h"
#include "selfcheck/reel_check.h"
#include "selfcheck/render_bench.h"
#include "selfcheck/transcribe_check.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quorbel::Bench {

namespace {

// How a row's value is read.
enum class Shape {
    none,         // no value (the key test)
    folder,       // the following argument, a folder
    wholeFolder,  // the value, not split, a folder
    wholeFile,    // the value, not split, a file
    firstFolder,  // the first part, a folder
    twoFiles,     // input file, output file
    takeOutput,   // take folder, output folder
    shape,        // take, output, time
    clip,         // take, output, start, length
    privacy,      // take, output, optional phrases
    quality,      // take, output, length, optional start
    music,        // take, music file, output file
    reel,         // take, output, optional frame time (read by the body)
};

struct Row {
    Check check;
    const char* variable; // nullptr for the flags
    const char* name;
    RunMode mode;
    Shape shape;
};

constexpr Row kRows[] = {
    {Check::camTest, nullptr, "camtest", RunMode::runLoopWait, Shape::folder},
    {Check::keyTest, "QUORBEL_KEYTEST", "keytest", RunMode::inlineRun, Shape::none},
    {Check::spotCheck, "QUORBEL_SPOTCHECK", "spotcheck", RunMode::inlineRun, Shape::firstFolder},
    {Check::denoise, "QUORBEL_DENOISE", "denoise", RunMode::sleepWait, Shape::twoFiles},
    {Check::audioCheck, "QUORBEL_AUDIOCHECK", "audiocheck", RunMode::sleepWait, Shape::wholeFolder},
    {Check::layoutCheck, "QUORBEL_LAYOUTCHECK", "layoutcheck", RunMode::runLoopWait, Shape::takeOutput},
    {Check::shapeCheck, "QUORBEL_SHAPECHECK", "shapecheck", RunMode::runLoopWait, Shape::shape},
    {Check::verticalCheck, "QUORBEL_VERTICALCHECK", "verticalcheck", RunMode::runLoopWait, Shape::takeOutput},
    {Check::verticalClip, "QUORBEL_VERTICALCLIP", "verticalclip", RunMode::runLoopWait, Shape::clip},
    {Check::zoomCheck, "QUORBEL_ZOOMCHECK", "zoomcheck", RunMode::inlineRun, Shape::wholeFolder},
    {Check::scanTime, "QUORBEL_SCANTIME", "scantime", RunMode::runLoopWait, Shape::wholeFile},
    {Check::faceCheck, "QUORBEL_FACECHECK", "facecheck", RunMode::runLoopWait, Shape::takeOutput},
    {Check::privacyCheck, "QUORBEL_PRIVACYCHECK", "privacycheck", RunMode::runLoopWait, Shape::privacy},
    {Check::qualityCheck, "QUORBEL_QUALITYCHECK", "qualitycheck", RunMode::runLoopWait, Shape::quality},
    {Check::musicCheck, "QUORBEL_MUSICCHECK", "musiccheck", RunMode::runLoopWait, Shape::music},
    {Check::previewCheck, "QUORBEL_PREVIEWCHECK", "previewcheck", RunMode::mainActorRunLoopWait, Shape::wholeFolder},
    {Check::proxyCheck, "QUORBEL_PROXYCHECK", "proxycheck", RunMode::mainActorRunLoopWait, Shape::wholeFolder},
    {Check::prompterCheck, "QUORBEL_PROMPTERCHECK", "promptercheck", RunMode::mainActorRunLoopWait,
     Shape::wholeFolder},
    {Check::reelCheck, "QUORBEL_REELCHECK", "reelcheck", RunMode::reelRunLoopWait, Shape::reel},
    {Check::transcribe, "QUORBEL_TRANSCRIBE", "transcribe", RunMode::runLoopWait, Shape::wholeFile},
    {Check::bench, nullptr, "bench", RunMode::semaphoreWait, Shape::folder},
};

std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    for (;;) {
        const auto at = text.find(separator, from);
        if (at == std::string::npos) {
            parts.push_back(text.substr(from));
            return parts;
        }
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
}

// A location made from a part, relative paths against the current folder.
std::filesystem::path location(const std::string& part)
{
    std::error_code error;
    auto path = std::filesystem::absolute(std::filesystem::path(part), error);
    return error ? std::filesystem::path(part) : path;
}

std::string usageLine(const Row& row, const char* parts)
{
    return std::string(row.name) + ": usage: " + row.variable + "=" + parts;
}

Request parse(const Row& row, const std::string& value)
{
    Request r;
    r.check = row.check;
    r.name = row.name;
    r.mode = row.mode;
    r.value = value;
    r.parts = splitAt(value, ':');
    const auto& p = r.parts;
    auto need = [&](size_t count, const char* text) {
        if (p.size() < count)
            r.usage = usageLine(row, text);
        return p.size() >= count;
    };
    auto numberOr = [&](size_t index, double fallback) {
        return index < p.size() ? parseNumber(p[index]).value_or(fallback) : fallback;
    };
    switch (row.shape) {
    case Shape::none:
        break;
    case Shape::folder:
    case Shape::wholeFolder:
    case Shape::wholeFile:
        r.take = location(value);
        break;
    case Shape::firstFolder:
        r.take = location(p[0]);
        break;
    case Shape::twoFiles:
        if (need(2, "<input file>:<output file>")) {
            r.take = location(p[0]);
            r.output = location(p[1]);
        }
        break;
    case Shape::takeOutput:
        if (need(2, "<take folder>:<output folder>")) {
            r.take = location(p[0]);
            r.output = location(p[1]);
            r.createOutput = true;
        }
        break;
    case Shape::shape:
        if (need(3, "<take folder>:<output folder>:<time in seconds>")) {
            r.take = location(p[0]);
            r.output = location(p[1]);
            r.createOutput = true;
            r.numbers = {numberOr(2, 5)};
        }
        break;
    case Shape::clip:
        if (need(4, "<take folder>:<output folder>:<start in seconds>:<length in seconds>")) {
            r.take = location(p[0]);
            r.output = location(p[1]);
            r.createOutput = true;
            r.numbers = {numberOr(2, 0), numberOr(3, 10)};
        }
        break;
    case Shape::privacy:
        if (need(2, "<take folder>:<output folder>[:<phrase>,<phrase>,…]")) {
            r.take = location(p[0]);
            r.output = location(p[1]);
            r.createOutput = true;
            if (p.size() > 2)
                for (auto& item : splitAt(p[2], ','))
                    if (!item.empty())
                        r.phrases.push_back(item);
        }
        break;
    case Shape::quality:
        if (need(3, "<take folder>:<output folder>:<length in seconds>[:<start in seconds>]")) {
            r.take = location(p[0]);
            r.output = location(p[1]);
            r.createOutput = true;
            r.numbers = {numberOr(2, 20), numberOr(3, 0)};
        }
        break;
    case Shape::music:
        if (need(3, "<take folder>:<music file>:<output file>")) {
            r.take = location(p[0]);
            r.file = location(p[1]);
            r.output = location(p[2]);
        }
        break;
    case Shape::reel:
        if (need(2, "<take folder>:<output folder>[:<frame time in seconds>]")) {
            r.take = location(p[0]);
            r.output = location(p[1]);
            r.createOutput = true;
        }
        break;
    }
    return r;
}

// The argument following the first one equal to `flag`, when there is one.
std::optional<std::string> flagValue(const std::vector<std::string>& arguments, const std::string& flag)
{
    for (size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i] == flag)
            return i + 1 < arguments.size() ? std::optional(arguments[i + 1]) : std::nullopt;
    return std::nullopt;
}

std::vector<std::string>& storedArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

bool hasText(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

std::optional<double> parseNumber(const std::string& text)
{
    // Locale-free: the application may have switched the C library to a
    // locale with a decimal comma.
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end || *begin == '+' || *begin == '-')
        return std::nullopt;
    auto format = std::chars_format::general;
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        format = std::chars_format::hex;
    }
    double value = 0;
    const auto result = std::from_chars(begin, end, value, format);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::string> processEnvironment(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<Request> select(const std::vector<std::string>& arguments, const Environment& environment)
{
    if (auto folder = flagValue(arguments, "--camtest"))
        return parse(kRows[0], *folder);
    if (environment("QUORBEL_KEYTEST") == std::optional<std::string>("1"))
        return parse(kRows[1], "");
    for (size_t i = 2; i + 1 < std::size(kRows); ++i)
        if (auto value = environment(kRows[i].variable))
            return parse(kRows[i], *value);
    if (auto folder = flagValue(arguments, "--bench"))
        return parse(kRows[std::size(kRows) - 1], *folder);
    return std::nullopt;
}

void noteCommandLine(int argc, char** argv)
{
    auto& arguments = storedArguments();
    arguments.assign(argv, argv + argc);
    if (!select(arguments, processEnvironment))
        return;
    // A check runs headless when no display is reachable; the platform must be
    // chosen before the application object exists.
    if (!hasText("DISPLAY") && !hasText("WAYLAND_DISPLAY") && !hasText("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

const std::vector<std::string>& commandLine()
{
    return storedArguments();
}

void runIfRequested()
{
    const auto request = select(storedArguments(), processEnvironment);
    if (!request)
        return;
    // The application object set the C library's locale from the user's; the
    // harness's numbers always use a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    if (request->usage) {
        say(*request->usage);
        endProcess(2);
    }
    if (request->createOutput) {
        // Not being able to make it is no reason to stop here: the check's
        // own writes then fail and say so.
        std::error_code ignored;
        std::filesystem::create_directories(request->output, ignored);
    }
    if (request->check == Check::keyTest)
        runAndEnd(RunMode::inlineRun, [](const Completion& done) {
            keyTest();
            done();
        });
    if (request->check == Check::camTest) {
        const auto folder = request->take;
        runAndEnd(RunMode::runLoopWait, [folder](const Completion& done) {
            camTest(folder);
            done();
        });
    }
    if (request->check == Check::bench) {
        const auto folder = request->take;
        runAndEnd(RunMode::semaphoreWait, [folder](const Completion& done) {
            try {
                run(folder);
            } catch (const std::exception& error) {
                reportFailure("bench", error);
            } catch (...) {
                reportFailure("bench", "an unexpected error");
            }
            done();
        });
    }
    if (request->check == Check::denoise) {
        const std::vector<std::filesystem::path> parts {request->take, request->output};
        runAndEnd(RunMode::sleepWait, [parts](const Completion& done) { denoiseCheck(parts, done); });
    }
    if (request->check == Check::audioCheck) {
        const Recording take {request->take};
        runAndEnd(RunMode::sleepWait, [take](const Completion& done) { audioCheck(take, done); });
    }
    if (request->check == Check::musicCheck) {
        const Recording take {request->take};
        const auto music = request->file;
        const auto output = request->output;
        runAndEnd(RunMode::runLoopWait,
                  [take, music, output](const Completion& done) { musicCheck(take, music, output, done); });
    }
    if (request->check == Check::previewCheck || request->check == Check::proxyCheck) {
        const Recording take {request->take};
        const bool preview = request->check == Check::previewCheck;
        runAndEnd(request->mode, [take, preview](const Completion& done) {
            if (preview)
                previewCheck(take, done);
            else
                proxyCheck(take, done);
        });
    }
    if (request->check == Check::prompterCheck) {
        const Recording take {request->take};
        runAndEnd(request->mode, [take](const Completion& done) { prompterCheck(take, done); });
    }
    if (request->check == Check::transcribe) {
        const auto file = request->take;
        runAndEnd(request->mode, [file](const Completion& done) { transcribeCheck(file, done); });
    }
    if (request->check == Check::spotCheck || request->check == Check::zoomCheck) {
        const auto take = request->take;
        const bool spot = request->check == Check::spotCheck;
        runAndEnd(RunMode::inlineRun, [take, spot](const Completion& done) {
            if (spot)
                spotCheck(take);
            else
                zoomCheck(take);
            done();
        });
    }
    if (request->check == Check::layoutCheck || request->check == Check::shapeCheck
        || request->check == Check::verticalCheck || request->check == Check::verticalClip) {
        const auto check = request->check;
        const auto take = request->take;
        const auto out = request->output;
        const auto numbers = request->numbers;
        runAndEnd(request->mode, [check, take, out, numbers](const Completion& done) {
            if (check == Check::layoutCheck)
                layoutCheck(take, out, done);
            else if (check == Check::shapeCheck)
                shapeCheck(take, out, numbers.at(0), done);
            else if (check == Check::verticalCheck)
                verticalCheck(take, out, done);
            else
                verticalClip(take, out, numbers.at(0), numbers.at(1), done);
        });
    }
    if (request->check == Check::scanTime) {
        const std::string movie = request->value;
        runAndEnd(request->mode, [movie](const Completion& done) { scanTimeCheck(movie, done); });
    }
    if (request->check == Check::faceCheck || request->check == Check::privacyCheck) {
        const bool faces = request->check == Check::faceCheck;
        const auto take = request->take;
        const auto out = request->output;
        const auto phrases = request->phrases;
        runAndEnd(request->mode, [faces, take, out, phrases](const Completion& done) {
            if (faces)
                faceCheck(take, out, done);
            else
                privacyCheck(take, phrases, out, done);
        });
    }
    if (request->check == Check::qualityCheck) {
        const Recording take {request->take};
        const auto out = request->output;
        const double length = request->numbers.at(0), start = request->numbers.at(1);
        runAndEnd(request->mode, [take, out, length, start](const Completion& done) {
            qualityCheck(take, out, length, start, done);
        });
    }
    if (request->check == Check::reelCheck) {
        const Recording take {request->take};
        const auto parts = request->parts;
        const auto out = request->output;
        auto frame = FrameBox(Locked<std::optional<QImage>>::make(std::nullopt));
        runAndEnd(request->mode, [take, parts, frame](const Completion& done) { reelCheck(take, parts, frame, done); },
                  [frame, out] {
                      // No frame: the body said why; there is nothing to draw over.
                      const auto picture = frame->get();
                      if (!picture)
                          endProcess(1);
                      writeReelOverlays(*picture, out);
                  });
    }
    say(request->name + ": not built yet");
    endProcess(2);
}

bool forceSyncRender()
{
    return quorbel::forceSyncRender();
}

} // namespace quorbel::Bench
