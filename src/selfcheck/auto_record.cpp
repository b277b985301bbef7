#include "selfcheck/auto_record.h"

#include "model/json_support.h"
#include "model/recording_meta.h"
#include "platform/av/asset.h"
#include "platform/desktop/system_log.h"
#include "platform/desktop/trash.h"
#include "recording/recorder_controller.h"
#include "selfcheck/bench.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/frame_stats.h"

#include <QString>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quorbel::Bench {

namespace fs = std::filesystem;

namespace {

std::string signedFixed(double value)
{
    return (std::isfinite(value) && value >= 0 ? "+" : "") + fixed(value, 2);
}

std::optional<RecordingMeta> readMeta(const fs::path& folder)
{
    const auto text = readFile(folder / RecordingMeta::fileName);
    if (!text)
        return std::nullopt;
    return decodeRecordingMeta(*text);
}

double movieSeconds(const fs::path& movie)
{
    try {
        return av::Asset::open(movie)->duration().durationSeconds();
    } catch (const std::exception&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

std::string modeName(CaptureMode mode)
{
    switch (mode) {
    case CaptureMode::display: return "display";
    case CaptureMode::window: return "window";
    case CaptureMode::area: return "area";
    }
    return "display";
}

// Long waits in steps a timer can count.
GuiTask<> wait(QObject* context, double seconds)
{
    while (seconds > 0) {
        const double step = std::min(seconds, 86400.0);
        co_await sleepFor(context, step);
        seconds -= step;
    }
}

} // namespace

std::optional<AutoRecordRequest> parseAutoRecord(const std::string& value)
{
    std::vector<std::string> words;
    // Split at spaces only; empty words from repeated spaces are dropped.
    std::string word;
    for (char c : value + ' ') {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (words.empty())
        return std::nullopt;
    const auto seconds = parseNumber(words.front());
    // A length that cannot be waited for starts nothing.
    constexpr double kLongest = static_cast<double>(std::numeric_limits<uint64_t>::max()) / 1e9;
    if (!seconds || *seconds < 0 || *seconds >= kLongest)
        return std::nullopt;
    AutoRecordRequest r;
    r.seconds = *seconds;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        r.countdown |= w == "countdown";
        r.window |= w == "window";
        r.nocam |= w == "nocam";
        r.pause |= w == "pause";
        r.trash |= w == "trash";
    }
    return r;
}

void reportLine(const std::string& line, const std::optional<fs::path>& file)
{
    desktop::systemLog(line);
    if (!file)
        return;
    std::error_code error;
    std::string text;
    if (fs::exists(*file, error)) {
        const auto bytes = readFile(*file);
        if (!bytes)
            return; // unreadable: left as it is
        QStringDecoder utf8(QStringDecoder::Utf8);
        (void)QString(utf8(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size()))));
        if (utf8.hasError())
            return; // not text we may rewrite: left as it is
        text = *bytes;
    }
    text += line + "\n";
    try {
        writeFileAtomically(*file, text);
    } catch (const std::exception&) {
    }
}

GuiTask<> autoRecordIfRequested(RecorderController& recorder, std::function<void()> quit)
{
    const auto value = processEnvironment("QUORBEL_AUTORECORD");
    if (!value)
        co_return;
    const auto request = parseAutoRecord(*value);
    if (!request)
        co_return;
    std::optional<fs::path> reportFile;
    if (const auto path = processEnvironment("QUORBEL_REPORT"))
        reportFile = fs::path(*path);
    auto report = [&reportFile](const std::string& line) { reportLine(line, reportFile); };
    auto end = [quit] { QTimer::singleShot(0, QCoreApplication::instance(), quit); };

    auto finished = std::make_shared<std::optional<Recording>>();
    recorder.onFinished = [finished](const Recording& take) { *finished = take; };
    co_await recorder.beginSetup();
    recorder.setUseCountdown(request->countdown);
    if (request->window && !recorder.windows().empty()) {
        const auto& windows = recorder.windows();
        const auto largest = std::max_element(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
            return static_cast<long long>(a.frame.width) * a.frame.height
                < static_cast<long long>(b.frame.width) * b.frame.height;
        });
        recorder.setWindowID(largest->windowID);
        recorder.selectMode(CaptureMode::window);
    }
    if (request->nocam) {
        recorder.setCameraOn(false);
        recorder.setMicOn(false);
    }
    co_await sleepFor(&recorder, 2);
    co_await recorder.record();
    co_await wait(&recorder, request->seconds);
    if (request->pause) {
        co_await recorder.togglePause();
        report(std::string("AUTORECORD paused=") + (recorder.isPaused() ? "true" : "false"));
        co_await sleepFor(&recorder, 3);
        co_await recorder.togglePause();
        report(std::string("AUTORECORD resumed, paused=") + (recorder.isPaused() ? "true" : "false"));
        co_await wait(&recorder, request->seconds);
    }
    co_await recorder.stopRecording(false);
    if (!*finished) {
        report("AUTORECORD no take was made");
        end();
        co_return;
    }
    const fs::path folder = (*finished)->folder;
    const std::string name = folder.filename().string();
    const auto meta = readMeta(folder);
    const double offset = meta ? meta->captureOffset : std::numeric_limits<double>::quiet_NaN();
    report("AUTORECORD " + name + " mode=" + modeName(recorder.mode()) + " camera starts " + signedFixed(offset)
           + " s after the screen");
    report("AUTORECORD " + name + " camera: " + frameStats(folder / "capture.mov"));
    report("AUTORECORD screen: " + frameStats(folder / "screen.mov"));
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& n : names)
        joined += (joined.empty() ? "" : ",") + n;
    const auto again = readMeta(folder);
    const double lastCursor = again && !again->cursor.empty() ? again->cursor.back().t
                                                             : std::numeric_limits<double>::quiet_NaN();
    report("AUTORECORD screen.mov " + fixed(movieSeconds(folder / "screen.mov"), 2) + " s, last cursor sample "
           + fixed(lastCursor, 2) + " s, files " + joined);
    if (request->trash)
        desktop::moveToTrash(folder);
    end();
}

} // namespace quorbel::Bench
