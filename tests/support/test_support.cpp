#include "support/test_support.h"

#include <cstdlib>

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

std::filesystem::path artifactDir(const std::string& sub)
{
    std::filesystem::path p = std::filesystem::path(QUORBEL_BUILD_DIR_STR) / "artifacts" / sub;
    std::filesystem::create_directories(p);
    return p;
}

std::filesystem::path screenshotDir(const std::string& sub)
{
    std::filesystem::path p = std::filesystem::path(QUORBEL_BUILD_DIR_STR) / "screenshots" / sub;
    std::filesystem::create_directories(p);
    return p;
}

} // namespace quorbel::test
