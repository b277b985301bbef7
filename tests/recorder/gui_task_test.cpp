// Failures inside the recorder's waiting operations: rethrown to the task
// that awaits, and, where none does, shown in the recorder's status line
// instead of ending the program.

#include "recorder/recorder_fixture.h"
#include "recording/gui_task.h"

#include <stdexcept>

namespace quorbel::test {
namespace {

GuiTask<int> failsAfterAWait(QObject* context, const char* message)
{
    co_await sleepFor(context, 0.01);
    throw std::runtime_error(message);
    co_return 0;
}

GuiTask<> awaits(QObject* context, std::string& caught)
{
    try {
        (void)co_await failsAfterAWait(context, "inner failure");
    } catch (const std::exception& e) {
        caught = e.what();
    }
}

TEST(GuiTask, AFailureReachesTheAwaiterOrTheStatusLine)
{
    RecorderHome home;
    RecorderController recorder;
    std::string caught;
    const GuiTask<> outer = awaits(&recorder, caught);
    ASSERT_TRUE(finish(outer, 5));
    EXPECT_EQ(caught, "inner failure");
    EXPECT_FALSE(recorder.status()) << "taken by its awaiter: nothing to show";

    // Nobody awaits these: each ends, and its message is shown.
    detach(failsAfterAWait(&recorder, "the camera went away"));
    ASSERT_TRUE(pumpUntil([&] { return recorder.status().has_value(); }, 5));
    EXPECT_EQ(recorder.status()->toStdString(), "Couldn't finish that: the camera went away");
    detach(failsAfterAWait(&recorder, "Couldn't open the microphone."));
    ASSERT_TRUE(pumpUntil([&] { return recorder.status() == QStringLiteral("Couldn't open the microphone."); }, 5));
}

} // namespace
} // namespace quorbel::test
