#pragma once
// The self-check harness's entry: at start-up, before any window exists, the
// command line and the environment may ask for one developer check or
// benchmark. The check runs to its end, prints its findings on standard output
// and ends the process; without a request the application starts normally.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorbel::Bench {

// The checks, in the order in which they are looked for.
enum class Check {
    camTest,
    keyTest,
    spotCheck,
    denoise,
    audioCheck,
    layoutCheck,
    shapeCheck,
    verticalCheck,
    verticalClip,
    zoomCheck,
    scanTime,
    faceCheck,
    privacyCheck,
    qualityCheck,
    musicCheck,
    previewCheck,
    proxyCheck,
    prompterCheck,
    reelCheck,
    transcribe,
    bench,
};

// How a check's body runs and how the main thread waits for it.
enum class RunMode { inlineRun, runLoopWait, sleepWait, mainActorRunLoopWait, reelRunLoopWait, semaphoreWait };

// One selected check with its value parsed as its row says.
struct Request {
    Check check = Check::bench;
    std::string name;               // lower-case, as the check's lines begin
    RunMode mode = RunMode::inlineRun;
    std::string value;              // the whole value (variable or following argument)
    std::vector<std::string> parts; // the value split at every colon
    std::filesystem::path take;     // take folder, or the single folder / file
    std::filesystem::path output;   // output folder or output file
    std::filesystem::path file;     // the music file (musiccheck)
    bool createOutput = false;      // the output folder is made before the body starts
    std::vector<double> numbers;    // shape: time; clip: start, length; quality: length, start
    std::vector<std::string> phrases;
    // Set when the value has fewer parts than the check needs: the line to
    // print instead of running it.
    std::optional<std::string> usage;
};

using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The check asked for by `arguments` (program path first) and `environment`,
// or nothing. Pure: touches no file and no process state.
std::optional<Request> select(const std::vector<std::string>& arguments, const Environment& environment);

// The process's own environment (a variable set to the empty text is present).
std::optional<std::string> processEnvironment(const std::string& name);

// A number part: the whole text as a decimal or hexadecimal floating-point
// number, nothing else around it; nothing when it does not convert or is not
// finite.
std::optional<double> parseNumber(const std::string& text);

// The command line kept by noteCommandLine(), program path first.
const std::vector<std::string>& commandLine();

// Keeps the command line for runIfRequested() and, when a check is asked for
// and no display is reachable, chooses Qt's offscreen platform. Call first in
// main(), before the application object exists.
void noteCommandLine(int argc, char** argv);

// Runs the requested check and ends the process; returns at once when none is
// requested. Called last in the application object's initialisation, on the
// main thread, before any window is built.
void runIfRequested();

// True when QUORBEL_SYNC is "1": every frame a compositor renders is waited
// for before it is handed back. Read once, on first use.
bool forceSyncRender();

} // namespace quorbel::Bench
