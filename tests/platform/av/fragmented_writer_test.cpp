// A fragmented movie whose writing fails part way (a full disk) keeps every
// fragment written whole, and stays readable.

#include "platform/av/media_test_support.h"

#include "platform/av/asset.h"
#include "platform/av/media_writer.h"
#include "platform/av/video_reader.h"
#include "support/movie_damage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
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

// The pictures a reader gets from a movie, by the index each shows.
std::vector<int> picturesIn(const fs::path& movie)
{
    std::vector<int> out;
    auto asset = av::Asset::open(movie);
    av::VideoTrackReader r(asset->tracks(av::MediaKind::video).at(0), {});
    while (auto f = r.next())
        out.push_back(readIndex(*f));
    return out;
}

// A top-level box of a QuickTime file: its type, where it starts and its size.
struct Box {
    std::string type;
    std::size_t at = 0;
    std::size_t size = 0;
};

std::vector<Box> topBoxes(const std::string& bytes)
{
    std::vector<Box> boxes;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const std::size_t size = detail::readBig(bytes, at, 4);
        if (size < 8)
            break; // the layouts written here use 32-bit sizes
        boxes.push_back({bytes.substr(at + 4, 4), at, size});
        at += size;
    }
    return boxes;
}

} // namespace

// The disk fills half way into the pictures of a fragment. What a person
// sees of the movie then is what it showed before that fragment began: it
// plays without a decoding error, every picture of the whole fragments in
// order, and nothing of the cut one.
TEST(FragmentedWriter, AWriteThatFailsPartWayKeepsTheWholeFragments)
{
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    const fs::path movie = folder / "screen.mov";
    av::MediaWriter w(movie, av::MediaWriter::Container::mov);
    w.setFragmented(true);
    // A fragment every third of a second.
    const int in = w.addVideoInput(indexEncoderSettings(AVRational{1, 30}, 10));
    w.start();
    int frame = 0;
    for (; frame < 45; ++frame)
        ASSERT_TRUE(w.appendVideo(in, *indexPicture(frame), frame)) << w.error();

    // The whole fragments so far, as a reader sees them.
    const std::string before = readBytes(movie);
    const fs::path whole = folder / "whole.mov";
    std::ofstream(whole, std::ios::binary) << before;
    const std::vector<int> wholePictures = picturesIn(whole);
    ASSERT_GE(wholePictures.size(), 30u);
    for (std::size_t i = 0; i < wholePictures.size(); ++i)
        ASSERT_EQ(wholePictures[i], int(i));
    // The next fragment is laid out as the last one: its header, then the
    // box of its pictures.
    const std::vector<Box> boxes = topBoxes(before);
    ASSERT_GE(boxes.size(), 2u);
    ASSERT_EQ(boxes.back().at + boxes.back().size, before.size()) << "the file ends with a whole box";
    const Box& header = boxes[boxes.size() - 2];
    const Box& pictures = boxes.back();
    ASSERT_EQ(header.type, "moof");
    ASSERT_EQ(pictures.type, "mdat");
    ASSERT_GT(pictures.size, 8u + 16);
    const std::size_t cut = before.size() + header.size + 8 + (pictures.size - 8) / 2;
    {
        const FileSizeLimit full(cut);
        for (; frame < 200 && w.appendVideo(in, *indexPicture(frame), frame); ++frame) {
        }
    }
    EXPECT_EQ(w.status(), av::MediaWriter::Status::failed);
    EXPECT_THROW(w.finish(), av::MediaError);

    int code = -1;
    EXPECT_EQ(runTool("ffmpeg", {"-v", "error", "-nostdin", "-i", q(movie), "-f", "null", "-"}, &code), "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(picturesIn(movie), wholePictures);
}
