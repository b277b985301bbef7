#include "model/quorbel_error.h"
#include "model/recording.h"
#include "model/recording_meta.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <set>
#include <unordered_set>

using namespace quorbel;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path& file, const std::string& bytes = "")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A finished take: a folder with "screen.mov", optionally dated by its record.
fs::path makeTake(const fs::path& root, const std::string& name, std::optional<std::string> meta = std::nullopt)
{
    const fs::path folder = root / name;
    touch(folder / "screen.mov", "not really a movie");
    if (meta)
        touch(folder / "meta.json", *meta);
    return folder;
}

std::vector<std::string> names(const std::vector<Recording>& takes)
{
    std::vector<std::string> out;
    for (const Recording& r : takes)
        out.push_back(r.folder.filename().string());
    return out;
}

std::string createdAt(double date) { return R"({"created":)" + std::to_string(date) + "}"; }

} // namespace

TEST(Recording, RootLivesInTheVideosFolderOfHome)
{
    test::TempHome home;
    const fs::path root = Recording::root();
    EXPECT_EQ(root, home.videosDir() / "Quorbel");
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(Recording::all().empty());
    EXPECT_EQ(Recording::createNew().folder, root / "Take 1");
    EXPECT_TRUE(fs::is_directory(root / "Take 1"));
    EXPECT_TRUE(Recording::all().empty()); // no "screen.mov" yet
}

TEST(Recording, EarlierFolderMovesOverOnce)
{
    test::TempHome home;
    const fs::path earlier = home.videosDir() / "Sorvate";
    makeTake(earlier, "Take 2", createdAt(100));
    touch(earlier / "Take 2" / "edits.json", "{}");
    const auto takes = Recording::all();
    ASSERT_EQ(names(takes), std::vector<std::string>{"Take 2"});
    EXPECT_EQ(takes[0].folder, home.videosDir() / "Quorbel" / "Take 2");
    EXPECT_TRUE(fs::exists(takes[0].folder / "edits.json"));
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_EQ(Recording::createNew().folder.filename(), "Take 3");
}

TEST(Recording, EarlierFolderIsLeftAloneWhenBothExist)
{
    test::TempHome home;
    const fs::path earlier = home.videosDir() / "Sorvate";
    makeTake(earlier, "Take 9", createdAt(100));
    makeTake(home.videosDir() / "Quorbel", "Take 1", createdAt(50));
    EXPECT_EQ(names(Recording::all()), std::vector<std::string>{"Take 1"});
    EXPECT_EQ(Recording::createNew().folder.filename(), "Take 2");
    EXPECT_TRUE(fs::exists(earlier / "Take 9" / "screen.mov"));
    EXPECT_TRUE(fs::exists(earlier / "Take 9" / "meta.json"));
}

TEST(Recording, NextTakeNumber)
{
    struct Case {
        const char* what;
        std::vector<std::string> entries; // folders, or files when marked with a trailing '*'
        std::string next;
    };
    const std::vector<Case> cases = {
        {"empty root", {}, "Take 1"},
        {"unfinished takes count", {"Take 1/screen.mov", "Take 4"}, "Take 5"},
        {"names that do not count", {"Take 3 copy", "Take x", "take 9", "Take ", "Take 2.5", "Take  3", "Take 1e3", "Take +", "Take ٣"}, "Take 1"},
        {"leading zeros", {"Take 007", "Take 2"}, "Take 8"},
        {"a plain file counts", {"Take 12*"}, "Take 13"},
        {"signs", {"Take +20", "Take -30"}, "Take 21"},
        {"too large for a number", {"Take 99999999999999999999", "Take 3"}, "Take 4"},
        {"the prefix starts the name", {".Take 50", "My Take 60", "Take 6/.hidden"}, "Take 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempHome home;
        const fs::path root = Recording::root();
        for (std::string e : c.entries) {
            if (e.ends_with('*'))
                touch(root / e.substr(0, e.size() - 1));
            else if (e.find('/') != std::string::npos)
                touch(root / e);
            else
                fs::create_directories(root / e);
        }
        const Recording r = Recording::createNew();
        EXPECT_EQ(r.folder, root / c.next);
        EXPECT_TRUE(fs::is_directory(r.folder));
    }
}

TEST(Recording, NoNumberLeftIsAnError)
{
    test::TempHome home;
    const fs::path root = Recording::root();
    fs::create_directories(root / "Take 9223372036854775807");
    EXPECT_THROW(Recording::createNew(), QuorbelError);
    // Nothing new appeared.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST(Recording, FolderThatCannotBeMadeThrowsTheFileSystemError)
{
    test::TempHome home;
    touch(home.videosDir() / "Quorbel", "a file where the takes folder belongs");
    EXPECT_TRUE(Recording::all().empty());
    EXPECT_THROW(Recording::createNew(), fs::filesystem_error);
}

TEST(Recording, NewestFirstWithFallbackDates)
{
    test::TempHome home;
    const fs::path root = Recording::root();
    const Date before = dateNow() - 2;
    makeTake(root, "Take 1", createdAt(100));
    makeTake(root, "Take 2", createdAt(300));
    makeTake(root, "Take 3", R"({"cursorHidden":true})");      // an object without "created": dated now
    makeTake(root, "Take 4", "[]");                            // not a record: the folder's date
    makeTake(root, "Take 5");                                  // no record: the folder's date
    makeTake(root, "Take 6", createdAt(200));
    fs::create_directories(root / "Take 7");                   // not a take
    touch(root / "loose.txt");

    const auto takes = names(Recording::all());
    ASSERT_EQ(takes.size(), 6u);
    EXPECT_EQ(takes[0], "Take 3");
    EXPECT_EQ((std::set<std::string>{takes[1], takes[2]}), (std::set<std::string>{"Take 4", "Take 5"}));
    EXPECT_EQ((std::vector<std::string>{takes[3], takes[4], takes[5]}), (std::vector<std::string>{"Take 2", "Take 6", "Take 1"}));

    for (const char* name : {"Take 4", "Take 5"}) {
        const Date d = Recording{root / name}.createdDate();
        EXPECT_GE(d, before) << name;
        EXPECT_LE(d, dateNow() + 2) << name;
    }
    EXPECT_EQ(Recording{root / "Take 2"}.createdDate(), 300);
}

TEST(Recording, EqualDatesKeepTheListingOrder)
{
    test::TempHome home;
    const fs::path root = Recording::root();
    for (int i = 1; i <= 12; ++i)
        makeTake(root, "Take " + std::to_string(i), createdAt(i % 3 == 0 ? 500 : 400));
    // The order the file system lists them in, which the sort must keep within a date.
    std::vector<std::string> listed;
    for (const auto& e : fs::directory_iterator(root))
        listed.push_back(e.path().filename().string());
    std::vector<std::string> expected;
    for (int date : {500, 400})
        for (const std::string& n : listed)
            if ((std::stoi(n.substr(5)) % 3 == 0) == (date == 500))
                expected.push_back(n);
    EXPECT_EQ(names(Recording::all()), expected);
}

TEST(Recording, IdentityIsTheFolder)
{
    test::TempHome home;
    const Recording a{home.home() / "Take 1"};
    const Recording b{home.home() / "Take 1"};
    const Recording c{home.home() / "Take 2"};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a.id(), (home.home() / "Take 1").string());
    const std::unordered_set<Recording> set{a, b, c};
    EXPECT_EQ(set.size(), 2u);
}

// The listing reads only the start of a record whose first key is "created";
// every other record still gets the whole lenient read.
TEST(Recording, DateFromTheRecordsFirstKeyOrTheWholeRecord)
{
    struct Case {
        const char* what;
        std::string meta;
        std::optional<double> date; // nothing: the folder's date or now
    };
    const std::vector<Case> cases = {
        {"first key", R"({"created":812.5,"captureOffset":1,"cursor":[{"t":0,"x":0,"y":0}]})", 812.5},
        {"an integer", R"({"created":700000000,"keys":[]})", 700000000.0},
        {"a later key", R"({"cursor":[{"t":0,"x":0,"y":0}],"created":64.25})", 64.25},
        {"blank before it", " \n\t{ \"created\" : 9 }", 9.0},
        {"first is null, a later duplicate counts", R"({"created":null,"cursorHidden":true,"created":77})", 77.0},
        {"first is text, no other", R"({"created":"x","cursorHidden":true})", std::nullopt},
        {"a damaged tail after it", R"({"created":33,"cursor":[{"t":0,"x":)", 33.0},
        {"not an object", R"([{"created":5}])", std::nullopt},
        {"not JSON", "created: 5", std::nullopt},
        {"an object as the first value", R"({"created":{"created":5}})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempHome home;
        const fs::path folder = makeTake(Recording::root(), "Take 1", c.meta);
        const Date before = dateNow() - 2;
        const Date d = Recording{folder}.createdDate();
        if (c.date) {
            EXPECT_EQ(d, *c.date);
        } else {
            EXPECT_GE(d, before);
            EXPECT_LE(d, dateNow() + 2);
        }
    }
}

// One take whose record cannot be read, whatever stands in its place, hides no
// take: each is listed, the damaged ones by their folder's date.
TEST(Recording, ListingSurvivesRecordsThatAreNotFiles)
{
    test::TempHome home;
    const fs::path root = Recording::root();
    makeTake(root, "Take 1", createdAt(100));
    makeTake(root, "Take 2", createdAt(dateNow() + 1e6)); // dated in the future: always first
    int n = 3;
    std::vector<std::string> damaged;
    for (const test::HostileEntry kind : test::kHostileEntries) {
        const std::string name = "Take " + std::to_string(n++);
        makeTake(root, name);
        test::makeHostileEntry(root / name / "meta.json", kind);
        damaged.push_back(name);
    }
    const Date before = dateNow() - 5;
    const auto run = test::runWithWatchdog(
        [] {
            std::string out;
            for (const Recording& take : Recording::all())
                out += take.folder.filename().string() + "=" + std::to_string(take.createdDate()) + "\n";
            return out;
        },
        std::chrono::seconds(60), std::size_t(1) << 30);
    ASSERT_TRUE(run.finished) << "the listing hung or died";

    std::vector<std::pair<std::string, double>> listed;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        listed.emplace_back(line.substr(0, eq), std::stod(line.substr(eq + 1)));
    }
    ASSERT_EQ(listed.size(), 2 + damaged.size()) << run.output;
    EXPECT_EQ(listed.front().first, "Take 2");
    EXPECT_EQ(listed.back().first, "Take 1");
    for (std::size_t i = 1; i + 1 < listed.size(); ++i) {
        SCOPED_TRACE(listed[i].first);
        EXPECT_NE(std::find(damaged.begin(), damaged.end(), listed[i].first), damaged.end());
        // The folder's date, unless the super-user could read the mode-000 "{}",
        // which dates the take now: either way a date of the last moments.
        EXPECT_GE(listed[i].second, before);
        EXPECT_LE(listed[i].second, dateNow() + 5);
    }
}
