#include "platform/audio/voice_unit.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>

namespace quorbel::audio {

struct VoiceUnit::Engine {
    std::unique_ptr<webrtc::AudioProcessing> apm;
    webrtc::StreamConfig config{kSampleRate, 1};
};

VoiceUnit::VoiceUnit() : engine_(std::make_unique<Engine>())
{
    engine_->apm.reset(webrtc::AudioProcessing::Create());
    auto* apm = engine_->apm.get();
    if (!apm)
        throw AudioUnitError("The noise suppressor is not available.");
    // Noise suppression only: nothing may change the voice's level or colour
    // beyond taking the noise out.
    const bool ok = apm->high_pass_filter()->Enable(false) == webrtc::AudioProcessing::kNoError
        && apm->gain_control()->Enable(false) == webrtc::AudioProcessing::kNoError
        && apm->echo_cancellation()->Enable(false) == webrtc::AudioProcessing::kNoError
        && apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kVeryHigh)
            == webrtc::AudioProcessing::kNoError
        && apm->noise_suppression()->Enable(true) == webrtc::AudioProcessing::kNoError;
    if (!ok)
        throw AudioUnitError("The noise suppressor could not be set up.");
    block_.reserve(kBlockFrames);
    // The first block's worth of output is the silence that stands for the
    // block being gathered; the suppressor's delay shows inside its output.
    wet_.assign(kBlockFrames, 0.0f);
    dry_.assign(latencyFrames(), 0.0f);
}

VoiceUnit::~VoiceUnit() = default;

void VoiceUnit::setParameter(int address, double value)
{
    if (address == 0)
        strength_ = std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : 0.0;
}

double VoiceUnit::parameter(int address) const
{
    return address == 0 ? strength_ : 0.0;
}

void VoiceUnit::runBlock()
{
    const size_t at = wet_.size();
    wet_.insert(wet_.end(), block_.begin(), block_.end());
    float* channel = wet_.data() + at;
    const int r = engine_->apm->ProcessStream(&channel, engine_->config, engine_->config, &channel);
    if (r != webrtc::AudioProcessing::kNoError)
        throw AudioUnitError("The noise suppressor failed (" + std::to_string(r) + ").");
    block_.clear();
}

void VoiceUnit::process(const float* in, float* out, int frames)
{
    if (frames <= 0)
        return;
    const float wetGain = static_cast<float>(strength_ / 100.0);
    const float dryGain = 1.0f - wetGain;
    for (int done = 0; done < frames;) {
        // Never more than what is left of the current block, so each sample
        // is read before `out` (possibly the same memory) is written.
        const int n = std::min(frames - done, kBlockFrames - static_cast<int>(block_.size()));
        block_.insert(block_.end(), in + done, in + done + n);
        dry_.insert(dry_.end(), in + done, in + done + n);
        for (int i = 0; i < n; ++i) {
            const float wet = wet_[wetRead_ + static_cast<size_t>(i)];
            const float dry = dry_[dryRead_ + static_cast<size_t>(i)];
            out[done + i] = wetGain == 1.0f ? wet : dryGain == 1.0f ? dry : wetGain * wet + dryGain * dry;
        }
        wetRead_ += static_cast<size_t>(n);
        dryRead_ += static_cast<size_t>(n);
        done += n;
        if (static_cast<int>(block_.size()) == kBlockFrames) {
            // Everything handed out so far is dropped before the next block.
            wet_.erase(wet_.begin(), wet_.begin() + static_cast<ptrdiff_t>(wetRead_));
            wetRead_ = 0;
            dry_.erase(dry_.begin(), dry_.begin() + static_cast<ptrdiff_t>(dryRead_));
            dryRead_ = 0;
            runBlock();
        }
    }
}

} // namespace quorbel::audio
