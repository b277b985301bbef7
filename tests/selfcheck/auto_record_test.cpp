// The automatic recording's request and its report file.
#include "model/json_support.h"
#include "selfcheck/auto_record.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace quorbel::test {
namespace {

using Bench::AutoRecordRequest;

TEST(AutoRecord, ValueGivesTheLengthAndTheOptions)
{
    struct Case {
        const char* value;
        std::optional<AutoRecordRequest> expected;
    };
    auto request = [](double seconds, bool countdown, bool window, bool nocam, bool pause, bool trash) {
        return std::optional<AutoRecordRequest>(AutoRecordRequest {seconds, countdown, window, nocam, pause, trash});
    };
    const std::vector<Case> cases = {
        {"5", request(5, false, false, false, false, false)},
        {"  2.5   window  countdown ", request(2.5, true, true, false, false, false)},
        {"3 pause trash pause nocam Pause other", request(3, false, false, true, true, true)},
        {"0", request(0, false, false, false, false, false)},
        {"0x10", request(16, false, false, false, false, false)},
        {"", std::nullopt},
        {"    ", std::nullopt},
        {"abc 5", std::nullopt},
        {"5s", std::nullopt},
        {"-1", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e300", std::nullopt}, // more nanoseconds than can be counted
        {"18446744073.8", std::nullopt},
        {"18446744073", request(18446744073, false, false, false, false, false)},
    };
    for (const auto& c : cases) {
        const auto got = Bench::parseAutoRecord(c.value);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.value << '"';
        if (!got)
            continue;
        EXPECT_EQ(got->seconds, c.expected->seconds) << c.value;
        EXPECT_EQ(std::make_tuple(got->countdown, got->window, got->nocam, got->pause, got->trash),
                  std::make_tuple(c.expected->countdown, c.expected->window, c.expected->nocam, c.expected->pause,
                                  c.expected->trash))
            << c.value;
    }
}

TEST(AutoRecord, ReportLinesAreAppendedAndForeignFilesLeftAlone)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const auto file = folder / "report.txt";
    Bench::reportLine("AUTORECORD one", file); // made when missing
    Bench::reportLine("AUTORECORD two", file);
    EXPECT_EQ(readFile(file), std::optional<std::string>("AUTORECORD one\nAUTORECORD two\n"));
    Bench::reportLine("AUTORECORD nowhere", std::nullopt);

    const std::string binary("\x89PNG\r\n\x1a\n\xff\xd8", 10);
    writeFileAtomically(file, binary);
    Bench::reportLine("AUTORECORD three", file);
    EXPECT_EQ(readFile(file), std::optional<std::string>(binary));

    // A folder that cannot take the file: nothing written, nothing thrown.
    Bench::reportLine("AUTORECORD four", folder / "missing" / "report.txt");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

} // namespace
} // namespace quorbel::test
