#include "platform/desktop/trash.h"
#include "platform/desktop/user_defaults.h"
#include "platform/desktop/workspace.h"
#include "support/desktop_fakes.h"
#include "support/test_support.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorbel;
namespace fs = std::filesystem;

namespace {

fs::path makeFolder(const fs::path& folder)
{
    fs::create_directories(folder);
    std::ofstream(folder / "screen.mov") << "movie";
    return folder;
}

std::string readText(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// A home without ~/.local/share: the trash is made (private to the user) and
// the folder lands in it with its record, not in the working directory.
TEST(Trash, HomeWithoutDataFolder)
{
    test::TempHome home;
    test::WorkingDirectory cwd;
    ASSERT_FALSE(fs::exists(home.home() / ".local"));
    const fs::path take = makeFolder(home.videosDir() / "Quorbel" / "Take 3");

    const auto placed = desktop::moveToTrash(take);
    const fs::path trash = home.home() / ".local" / "share" / "Trash";
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, trash / "files" / "Take 3");
    EXPECT_TRUE(fs::exists(trash / "files" / "Take 3" / "screen.mov"));
    EXPECT_FALSE(fs::exists(take));
    const std::string info = readText(trash / "info" / "Take 3.trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
    EXPECT_NE(info.find("Path=" + take.string() + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
    for (const fs::path& dir : {trash, trash / "files", trash / "info"})
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
    EXPECT_TRUE(cwd.empty());

    // A second take of the same name gets a name of its own in the trash.
    const fs::path again = makeFolder(home.videosDir() / "Quorbel" / "Take 3");
    const auto second = desktop::moveToTrash(again);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *placed);
    EXPECT_TRUE(fs::exists(trash / "info" / (second->filename().string() + ".trashinfo")));
    EXPECT_TRUE(cwd.empty());
}

TEST(Trash, WhatCannotBeTrashedStaysWhereItIs)
{
    test::TempHome home;
    test::WorkingDirectory cwd;
    // Gone already: nothing to move, nothing made anywhere else.
    EXPECT_FALSE(desktop::moveToTrash(home.videosDir() / "Quorbel" / "Take 9"));

    // No trash can be made (the data folder is a file): the take stays.
    const fs::path take = makeFolder(home.videosDir() / "Quorbel" / "Take 1");
    std::ofstream(home.home() / "not-a-folder") << "x";
    setenv("XDG_DATA_HOME", (home.home() / "not-a-folder").c_str(), 1);
    EXPECT_FALSE(desktop::moveToTrash(take));
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(fs::exists(take / "screen.mov"));
    EXPECT_TRUE(cwd.empty());
}

// What counts as having reached a trash: an entry of "files" with its record in
// "info", inside a trash the item may go to.
TEST(Trash, OnlyATrashFolderWithItsRecordCounts)
{
    test::TempHome home;
    const fs::path trash = home.home() / ".local" / "share" / "Trash";
    const fs::path elsewhere = home.home() / "work";
    for (const fs::path& dir : {trash / "files" / "Take 1", trash / "files" / "Take 2", trash / "info",
                                elsewhere / "files" / "Take 1", elsewhere / "info"})
        fs::create_directories(dir);
    std::ofstream(trash / "info" / "Take 1.trashinfo") << "[Trash Info]\n";
    std::ofstream(elsewhere / "info" / "Take 1.trashinfo") << "[Trash Info]\n";
    const fs::path original = home.videosDir() / "Quorbel" / "Take 1";
    EXPECT_TRUE(desktop::isTrashedCopy(trash / "files" / "Take 1", original));
    EXPECT_FALSE(desktop::isTrashedCopy(trash / "files" / "Take 2", original)) << "no record";
    EXPECT_FALSE(desktop::isTrashedCopy(elsewhere / "files" / "Take 1", original)) << "not a trash";
    EXPECT_FALSE(desktop::isTrashedCopy(trash / "Take 1", original)) << "not in files";
}

// A folder on another file system goes to that mount's own trash.
TEST(Trash, OtherFileSystemUsesItsMountsTrash)
{
    test::TempHome home;
    test::WorkingDirectory cwd;
    const fs::path mount = "/dev/shm";
    struct stat a {}, b {};
    if (::stat(mount.c_str(), &a) != 0 || ::stat(home.home().c_str(), &b) != 0 || a.st_dev == b.st_dev
        || ::access(mount.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no writable file system besides the home's";
    const fs::path userTrash = mount / (".Trash-" + std::to_string(::getuid()));
    const bool hadTrash = fs::exists(userTrash);
    QTemporaryDir dir(QString::fromStdString((mount / "quorbel-trash-test-XXXXXX").string()));
    ASSERT_TRUE(dir.isValid());
    const fs::path take = makeFolder(fs::path(dir.path().toStdString()) / "Take 5");

    const auto placed = desktop::moveToTrash(take);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->parent_path(), userTrash / "files");
    EXPECT_TRUE(fs::exists(*placed / "screen.mov"));
    EXPECT_TRUE(fs::exists(userTrash / "info" / (placed->filename().string() + ".trashinfo")));
    EXPECT_FALSE(fs::exists(take));
    EXPECT_FALSE(fs::exists(home.home() / ".local" / "share" / "Trash" / "files" / "Take 5"));
    EXPECT_TRUE(cwd.empty());

    std::error_code ec;
    fs::remove_all(*placed, ec);
    fs::remove(userTrash / "info" / (placed->filename().string() + ".trashinfo"), ec);
    if (!hadTrash)
        fs::remove_all(userTrash, ec);
}

// ShowItems reaches the file manager with the item's URI; without a file
// manager on the bus the folder holding the item opens instead.
TEST(Workspace, ShowInFileManager)
{
    test::TempHome home;
    const fs::path take = makeFolder(home.videosDir() / "Quorbel" / "Take 2");
    test::UrlCatcher opened;
    {
        test::FakeFileManager fileManager;
        ASSERT_TRUE(fileManager.registered()) << "no session bus";
        desktop::showInFileManager(take);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown().isEmpty(); }, 20000));
        const QStringList expected{QString::fromStdString("file://" + home.videosDir().string() + "/Quorbel/Take%202")};
        EXPECT_EQ(fileManager.shown().value(0), expected);
        QTest::qWait(100);
        EXPECT_TRUE(opened.opened.isEmpty());
    }
    desktop::showInFileManager(take);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.opened.isEmpty(); }, 20000));
    EXPECT_EQ(opened.opened.value(0), QUrl::fromLocalFile(QString::fromStdString((home.videosDir() / "Quorbel").string())));
}

TEST(UserDefaults, BooleansReadByMeaning)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.conf");
    // As an earlier run leaves it: every value is text.
    std::ofstream(file.toStdString()) << "[General]\nno=false\nyes=true\nshouting=TRUE\nvague=maybe\nnumber=1\n";
    QSettings s(file, QSettings::IniFormat);
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"no", false}, {"yes", true}, {"shouting", true}, {"vague", std::nullopt}, {"number", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(desktop::readBool(s, key), expected) << key;
    // Within one run a stored Boolean comes back typed.
    s.setValue("typed", false);
    EXPECT_EQ(desktop::readBool(s, "typed"), false);
}
