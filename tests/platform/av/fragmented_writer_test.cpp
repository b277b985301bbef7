// A fragmented movie whose writing fails part way (a full disk) keeps every
// fragment written whole, and stays readable.

#include "platform/av/media_test_support.h"

#include "platform/av/asset.h"
#include "platform/av/media_writer.h"
#include "platform/av/video_reader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

// While it lives, this process may write no file past `bytes`: a write that
// would fails (EFBIG), as on a disk that has just filled.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The signal such a write raises would end the process.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_ {};
    void (*previous_)(int) = SIG_DFL;
};

} // namespace

TEST(FragmentedWriter, AWriteThatFailsPartWayKeepsTheWholeFragments)
{
    QTemporaryDir dir;
    const fs::path movie = fs::path(dir.path().toStdString()) / "screen.mov";
    av::MediaWriter w(movie, av::MediaWriter::Container::mov);
    w.setFragmented(true);
    av::VideoEncoderSettings s;
    s.width = kIndexBits * kBlock;
    s.height = 2 * kBlock;
    s.averageBitRate = 2'000'000;
    s.timeBase = AVRational{1, 30};
    s.preset = "ultrafast";
    s.maxKeyFrameInterval = 10; // a fragment every third of a second
    const int in = w.addVideoInput(s);
    w.start();
    int frame = 0;
    for (; frame < 45; ++frame)
        ASSERT_TRUE(w.appendVideo(in, *indexPicture(frame), frame)) << w.error();
    const auto written = fs::file_size(movie);
    ASSERT_GT(written, 0u);
    {
        // Room for the first bytes of the next fragment, not for all of it.
        const FileSizeLimit full(written + 100);
        for (; frame < 200 && w.appendVideo(in, *indexPicture(frame), frame); ++frame) {
        }
    }
    EXPECT_EQ(w.status(), av::MediaWriter::Status::failed);
    EXPECT_THROW(w.finish(), av::MediaError);
    EXPECT_EQ(fs::file_size(movie), written) << "cut back to the last whole fragment";
    // Every picture of the whole fragments reads back, in order.
    const std::vector<int> shown = [&] {
        std::vector<int> out;
        auto asset = av::Asset::open(movie);
        av::VideoTrackReader r(asset->tracks(av::MediaKind::video).at(0), {});
        while (auto f = r.next())
            out.push_back(readIndex(*f));
        return out;
    }();
    ASSERT_GE(shown.size(), 30u);
    for (std::size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], int(i));
}
