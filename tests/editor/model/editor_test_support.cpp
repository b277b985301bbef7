#include "editor_test_support.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quorbel::test {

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
    return readBytes(path_);
}

} // namespace quorbel::test
