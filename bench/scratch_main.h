#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <system_error>

namespace quorbel::bench {

// The benchmarks the command line picks, then their scratch folder goes, so
// runs do not pile up copies of their media in /tmp.
inline int runThenRemove(int argc, char** argv, const std::function<std::filesystem::path()>& scratch)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(scratch(), ec);
    return 0;
}

} // namespace quorbel::bench
