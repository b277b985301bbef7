#pragma once
// Shared helpers for the test executables.
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace quorbel::test {

// A private HOME and XDG folders for one test; the previous environment is
// restored when it goes out of scope. Takes live under videosDir()/"Quorbel";
// XDG_DATA_HOME is unset, so the data folder (and the Trash) is the home's own.
class TempHome {
public:
    TempHome();
    ~TempHome();
    std::filesystem::path home() const;
    std::filesystem::path videosDir() const; // ~/Videos of this home
private:
    QTemporaryDir dir_;
    std::string oldHome_, oldConfig_, oldData_;
    bool hadHome_ = false, hadConfig_ = false, hadData_ = false;
};

// Runs the rest of a scope in a fresh, empty working directory, to see that
// nothing lands there.
class WorkingDirectory {
public:
    WorkingDirectory();
    ~WorkingDirectory();
    bool empty() const;

private:
    QTemporaryDir dir_;
    std::filesystem::path previous_;
};

// The lines written on standard error while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string text(); // what was written so far (still captured afterwards)

private:
    int saved_ = -1;
    std::filesystem::path path_;
    QTemporaryDir dir_;
};

// How many files a making left under a temporary name ("….part") in `folder`.
int pendingFiles(const std::filesystem::path& folder);

// Folder under the build tree where tests leave pictures for a person to look at.
std::filesystem::path artifactDir(const std::string& sub);

// A fixture file kept in tests/data. The tests read nothing outside the
// repository, so a clone alone passes them.
std::string fixturePath(const std::string& name);
// A picture kept in tests/data, null when it cannot be read: the caller fails
// at once with fixturePath(name), so a missing fixture never reads as a
// blank picture.
QImage fixtureImage(const std::string& name);

// Folder under the build tree for widget screenshots (<build>/screenshots/<sub>).
std::filesystem::path screenshotDir(const std::string& sub);

// What a body run in a child process left: `finished` is false when the
// watchdog had to kill it; `output` is what it returned.
struct ChildRun {
    bool finished = false;
    std::string output;
};

// Runs `body` in a forked child and kills it after `limit`: a body that hangs
// (a FIFO that never opens, a device that never ends) fails its test instead of
// blocking the run. The child's memory is capped at `memoryLimit` bytes.
ChildRun runWithWatchdog(const std::function<std::string()>& body,
                         std::chrono::seconds limit = std::chrono::seconds(60),
                         std::size_t memoryLimit = std::size_t(4) << 30);

// Entries that stand where a take keeps a file, none of them a usable file.
enum class HostileEntry {
    fifo,        // a named pipe nobody writes to
    devZero,     // a link to /dev/zero, which never ends
    sparseHuge,  // a sparse regular file of 100 GB
    dangling,    // a link to nothing
    looping,     // a link to itself
    unreadable,  // a regular file of mode 000
    directory,   // a folder
};
const char* hostileEntryName(HostileEntry kind);
inline constexpr HostileEntry kHostileEntries[] = {HostileEntry::fifo, HostileEntry::devZero,
    HostileEntry::sparseHuge, HostileEntry::dangling, HostileEntry::looping, HostileEntry::unreadable,
    HostileEntry::directory};
// Makes `kind` at `path` (replacing what was there).
void makeHostileEntry(const std::filesystem::path& path, HostileEntry kind);

} // namespace quorbel::test
