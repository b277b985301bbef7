#pragma once
// Shared helpers for the test executables.
#include <QTemporaryDir>
#include <filesystem>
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

// Folder under the build tree where tests leave pictures for a person to look at.
std::filesystem::path artifactDir(const std::string& sub);

// Folder under the build tree for widget screenshots (<build>/screenshots/<sub>).
std::filesystem::path screenshotDir(const std::string& sub);

} // namespace quorbel::test
