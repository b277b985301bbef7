#pragma once
// Runs the built quorbel executable as a person would, with a clean harness
// environment and no display, and collects what it printed and how it ended.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quorbel::test {

struct RunResult {
    bool finished = false; // false: still running at the time-out (then killed)
    int status = -1;
    std::string out;
    std::string err;

    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        size_t from = 0;
        while (from < out.size()) {
            const auto at = out.find('\n', from);
            result.push_back(out.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos)
                break;
            from = at + 1;
        }
        return result;
    }
};

inline std::filesystem::path quorbelBinary()
{
    return std::filesystem::path(QUORBEL_BUILD_DIR) / "quorbel";
}

// `environment` is added to the process environment after every QUORBEL_*
// variable, DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM were removed.
inline RunResult runQuorbel(const QStringList& arguments, const std::map<std::string, std::string>& environment,
                            int timeoutMs, const std::filesystem::path& workingDir = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        if (key.startsWith("QUORBEL_") || key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "QT_QPA_PLATFORM")
            env.remove(key);
    for (const auto& [key, value] : environment)
        env.insert(QString::fromStdString(key), QString::fromStdString(value));
    QProcess process;
    process.setProcessEnvironment(env);
    if (!workingDir.empty())
        process.setWorkingDirectory(QString::fromStdString(workingDir.string()));
    process.start(QString::fromStdString(quorbelBinary().string()), arguments);
    RunResult result;
    if (!process.waitForStarted(10000))
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    } else {
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

} // namespace quorbel::test
