#pragma once
// CPU time of this process and of the X server, for the capture and recorder
// benchmarks: seconds of CPU (user and system) spent so far.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorbel::bench {

inline double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The X server's process: the Xvfb or Xorg whose arguments name $DISPLAY.
inline pid_t xServerPid()
{
    const char* display = std::getenv("DISPLAY");
    if (!display)
        return 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (!std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::ifstream in(e.path() / "cmdline", std::ios::binary);
        std::string cmd((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> args;
        size_t from = 0;
        while (from < cmd.size()) {
            const size_t end = cmd.find('\0', from);
            args.push_back(cmd.substr(from, end - from));
            from = end == std::string::npos ? cmd.size() : end + 1;
        }
        if (args.empty() || (args[0].find("Xvfb") == std::string::npos && args[0].find("Xorg") == std::string::npos))
            continue;
        if (std::find(args.begin(), args.end(), std::string(display)) != args.end())
            return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}

inline double processCpu(pid_t pid)
{
    if (!pid)
        return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The load averages as /proc/loadavg gives them.
inline std::string loadAverage()
{
    char text[64] = "?";
    std::ifstream("/proc/loadavg").getline(text, sizeof text);
    return text;
}

} // namespace quorbel::bench
