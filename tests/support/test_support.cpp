#include "support/test_support.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorbel::test {

static void restore(const char* name, bool had, const std::string& old)
{
    if (had)
        setenv(name, old.c_str(), 1);
    else
        unsetenv(name);
}

TempHome::TempHome()
{
    if (const char* h = std::getenv("HOME")) { hadHome_ = true; oldHome_ = h; }
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) { hadConfig_ = true; oldConfig_ = c; }
    if (const char* d = std::getenv("XDG_DATA_HOME")) { hadData_ = true; oldData_ = d; }
    setenv("HOME", dir_.path().toLocal8Bit().constData(), 1);
    unsetenv("XDG_DATA_HOME");
    const std::string config = (home() / ".config").string();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

TempHome::~TempHome()
{
    restore("HOME", hadHome_, oldHome_);
    restore("XDG_CONFIG_HOME", hadConfig_, oldConfig_);
    restore("XDG_DATA_HOME", hadData_, oldData_);
}

std::filesystem::path TempHome::home() const { return dir_.path().toStdString(); }
std::filesystem::path TempHome::videosDir() const { return home() / "Videos"; }

WorkingDirectory::WorkingDirectory() : previous_(std::filesystem::current_path())
{
    std::filesystem::current_path(dir_.path().toStdString());
}

WorkingDirectory::~WorkingDirectory() { std::filesystem::current_path(previous_); }

bool WorkingDirectory::empty() const { return std::filesystem::is_empty(dir_.path().toStdString()); }

LogCapture::LogCapture()
{
    path_ = std::filesystem::path(dir_.path().toStdString()) / "stderr.txt";
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

LogCapture::~LogCapture()
{
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    // Shown again, so a failing test's log is not lost.
    std::fputs(text().c_str(), stderr);
}

std::string LogCapture::text()
{
    std::fflush(stderr);
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int pendingFiles(const std::filesystem::path& folder)
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        n += e.path().extension() == ".part";
    return n;
}

std::filesystem::path artifactDir(const std::string& sub)
{
    std::filesystem::path p = std::filesystem::path(QUORBEL_BUILD_DIR_STR) / "artifacts" / sub;
    std::filesystem::create_directories(p);
    return p;
}

std::string fixturePath(const std::string& name) { return std::string(QUORBEL_TESTDATA_DIR) + "/" + name; }

QImage fixtureImage(const std::string& name) { return QImage(QString::fromStdString(fixturePath(name))); }

std::filesystem::path screenshotDir(const std::string& sub)
{
    std::filesystem::path p = std::filesystem::path(QUORBEL_BUILD_DIR_STR) / "screenshots" / sub;
    std::filesystem::create_directories(p);
    return p;
}

ChildRun runWithWatchdog(const std::function<std::string()>& body, std::chrono::seconds limit,
                         std::size_t memoryLimit)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        ::close(fds[0]);
        const rlimit memory {memoryLimit, memoryLimit};
        ::setrlimit(RLIMIT_AS, &memory);
        std::string out;
        try {
            out = body();
        } catch (const std::exception& e) {
            out = std::string("threw: ") + e.what();
        } catch (...) {
            out = "threw";
        }
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildRun run;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p {fds[0], POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            ended = true;
        else
            run.output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.finished = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

const char* hostileEntryName(HostileEntry kind)
{
    switch (kind) {
    case HostileEntry::fifo: return "a FIFO";
    case HostileEntry::devZero: return "a link to /dev/zero";
    case HostileEntry::sparseHuge: return "a sparse 100 GB file";
    case HostileEntry::dangling: return "a dangling link";
    case HostileEntry::looping: return "a link to itself";
    case HostileEntry::unreadable: return "a file of mode 000";
    case HostileEntry::directory: return "a folder";
    }
    return "?";
}

void makeHostileEntry(const std::filesystem::path& path, HostileEntry kind)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::create_directories(path.parent_path());
    const auto fail = [&](const char* what) {
        throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path.string());
    };
    switch (kind) {
    case HostileEntry::fifo:
        if (::mkfifo(path.c_str(), 0600) != 0)
            fail("mkfifo");
        break;
    case HostileEntry::devZero:
        fs::create_symlink("/dev/zero", path);
        break;
    case HostileEntry::sparseHuge: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            fail("open");
        const int r = ::ftruncate(fd, off_t(100) * 1000 * 1000 * 1000);
        ::close(fd);
        if (r != 0)
            fail("ftruncate");
        break;
    }
    case HostileEntry::dangling:
        fs::create_symlink(path.parent_path() / "nothing-here", path);
        break;
    case HostileEntry::looping:
        fs::create_symlink(path.filename(), path);
        break;
    case HostileEntry::unreadable: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0000);
        if (fd < 0)
            fail("open");
        (void)::write(fd, "{}", 2);
        ::close(fd);
        ::chmod(path.c_str(), 0);
        break;
    }
    case HostileEntry::directory:
        fs::create_directories(path);
        break;
    }
}

} // namespace quorbel::test
