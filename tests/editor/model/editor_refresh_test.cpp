// When the document reaches the disk and the preview: one write 0.4 s after
// the last of a series of changes, and at most one refresh per 1/30 s, a
// swap of the look unless the kept spans changed.

#include "editor_test_support.h"

#include "editor/model/utility_work.h"

#include <QWidget>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>

using namespace quorbel;
using namespace quorbel::test;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The moments "edits.json" of a folder appears whole: a whole-file write
// lands by a rename onto it, or a link of the finished file when it is new.
class WriteWatch {
public:
    explicit WriteWatch(const std::filesystem::path& folder)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CREATE);
    }
    ~WriteWatch() { ::close(fd_); }
    std::vector<SteadyClock::time_point> writes()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (char* p = buffer; p < buffer + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                if (ev->len && std::string(ev->name) == "edits.json")
                    seen_.push_back(SteadyClock::now());
                p += sizeof(inotify_event) + ev->len;
            }
        }
        return seen_;
    }

private:
    int fd_ = -1;
    std::vector<SteadyClock::time_point> seen_;
};

struct LoadedTake {
    TakeFolder take;
    std::unique_ptr<EditorModel> model;
    explicit LoadedTake(double seconds = 3)
    {
        writeIndexScreen(take, seconds);
        model = std::make_unique<EditorModel>(take.recording());
        EXPECT_TRUE(waitLoaded(*model));
        QTest::qWait(100);
    }
    ~LoadedTake() { model->teardown(); }
    EditorModel& m() { return *model; }
};

double seconds(SteadyClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

TEST(EditorAutosave, ThreeChangesMakeOneWriteAfterTheThird)
{
    LoadedTake t;
    WriteWatch watch(t.take.folder());
    EditSettings s = t.m().settings();
    SteadyClock::time_point third;
    for (int i = 1; i <= 3; ++i) {
        s.padding = 0.1 * i;
        t.m().setSettings(s);
        third = SteadyClock::now();
        if (i < 3)
            QTest::qWait(100);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.writes().empty(); }, 10000));
    QTest::qWait(800);
    const auto writes = watch.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_GE(seconds(writes[0] - third), 0.39) << "not before 0.4 s after the last change";
    EXPECT_LT(seconds(writes[0] - third), 3.0);
    EXPECT_EQ(readEditSettings(t.take.folder()).settings.padding, 0.1 * 3) << "holding the third change";
}

TEST(EditorAutosave, AnEditIsSavedWhileLongWorkHoldsEveryUtilityThread)
{
    LoadedTake t;
    // Jobs that hold the utility pool until released, as a preview copy and
    // a noise clean do for minutes.
    std::atomic<bool> release {false};
    std::vector<QFuture<void>> jobs;
    for (int i = 0; i < utilityPool().maxThreadCount() + 1; ++i)
        jobs.push_back(QtConcurrent::run(&utilityPool(), [&release] {
            while (!release)
                QThread::msleep(10);
        }));
    EditSettings s = t.m().settings();
    s.padding = 0.42;
    t.m().setSettings(s);
    const auto changed = SteadyClock::now();
    const bool saved = QTest::qWaitFor([&] { return readEditSettings(t.take.folder()).settings.padding == 0.42; }, 5000);
    const double took = seconds(SteadyClock::now() - changed);
    RecordProperty("savedAfterMs", int(took * 1000));
    release = true;
    for (auto& job : jobs)
        job.waitForFinished();
    // Behind the jobs it would wait until they were released; on its own
    // writer it lands 0.4 s after the change plus the write (about 0.5 s on
    // a quiet machine; a test machine running many tests at once is slower).
    ASSERT_TRUE(saved);
    EXPECT_LT(took, 3.0);
}

TEST(EditorRefresh, ABurstRefreshesOnceAndADragAtMostThirtyTimesASecond)
{
    LoadedTake t;
    const int before = EditorModelTestAccess::refreshes(t.m());
    EditSettings s = t.m().settings();
    for (int i = 0; i < 10; ++i) {
        s.shadow = 0.05 * i;
        t.m().setSettings(s);
    }
    QTest::qWait(300);
    EXPECT_EQ(EditorModelTestAccess::refreshes(t.m()) - before, 1);

    // A one-second drag across a widget, each move an edit.
    QWidget pad;
    pad.resize(400, 100);
    pad.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));
    QObject dragEdits;
    struct Filter : QObject {
        EditorModel* model;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseMove) {
                EditSettings s = model->settings();
                s.padding = 0.01 + 0.0001 * static_cast<QMouseEvent*>(e)->position().x();
                model->setSettings(s);
            }
            return false;
        }
    } filter;
    filter.model = &t.m();
    pad.installEventFilter(&filter);
    QTest::qWait(100);
    const int atDrag = EditorModelTestAccess::refreshes(t.m());
    const auto start = SteadyClock::now();
    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(0, 50));
    int x = 0;
    while (SteadyClock::now() - start < std::chrono::seconds(1)) {
        QTest::mouseMove(&pad, QPoint(++x % 400, 50));
        QTest::qWait(2);
    }
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(x % 400, 50));
    const double took = seconds(SteadyClock::now() - start);
    QTest::qWait(100);
    const int during = EditorModelTestAccess::refreshes(t.m()) - atDrag;
    EXPECT_GT(x, 40) << "many more moves than refreshes";
    EXPECT_LE(during, static_cast<int>(std::floor(took * 30)) + 2);
    EXPECT_GE(during, 3) << "the preview follows the drag";
}

TEST(EditorRefresh, TrimsRebuildTheItemAndTheLookIsSwappedInPlace)
{
    LoadedTake t;
    const auto item = t.m().player().currentItem();
    ASSERT_TRUE(item);
    const auto look = item->videoComposition();
    EditSettings s = t.m().settings();
    s.background.kind = BackgroundKind::solid;
    t.m().setSettings(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->videoComposition() != look; }, 5000));
    EXPECT_EQ(t.m().player().currentItem(), item) << "a new look keeps the item";

    s.trimStart = 0.5;
    t.m().setSettings(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.m().player().currentItem() != item; }, 5000));
    EXPECT_NEAR(t.m().outputDuration(), 2.5, 0.05);
    EXPECT_EQ(EditorModelTestAccess::spans(t.m()), keptSpans(s, t.m().duration()));
}
