#include "export/audio_export.h"

#include "platform/av/pending_file.h"
#include "model/quorbel_error.h"
#include "platform/av/composition_reader.h"
#include "platform/av/media_writer.h"

#include <vector>

namespace quorbel::CompositionBuilder {

namespace {
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBlock = 4096;
} // namespace

void exportAudio(const av::Composition& composition, const std::optional<av::AudioMix>& mix,
                 const std::filesystem::path& to, std::stop_token cancel)
{
    av::CompositionAudioReader reader(composition, mix, av::CompositionAudioReader::Options{kRate, kChannels});
    if (!reader.hasAudio())
        throw QuorbelError("This take has no sound to export.");
    av::PendingFile file(to);
    av::MediaWriter writer(file.path(), av::MediaWriter::Container::m4a);
    const int input = writer.addAudioInput(av::AudioEncoderSettings{kRate, kChannels, 160000});
    writer.setMovieTimescale(kRate); // the stored length is exact to the sample
    writer.start();
    std::vector<float> block(static_cast<size_t>(kBlock) * kChannels);
    try {
        for (;;) {
            if (cancel.stop_requested())
                throw CancellationError();
            const int n = reader.read(block.data(), kBlock);
            if (n <= 0)
                break;
            if (!writer.appendAudio(input, block.data(), n))
                throw av::MediaError(writer.error());
        }
        writer.finish();
    } catch (...) {
        writer.cancel();
        throw;
    }
    if (!file.commit())
        throw QuorbelError("Couldn't save \"" + to.filename().string() + "\".");
}

} // namespace quorbel::CompositionBuilder
