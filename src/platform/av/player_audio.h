#pragma once
// The player's sound: the audio tracks of the playing item mixed and written
// into the sound server's output on a thread of its own, placed on the
// player's clock. Internal to the player.

#include "platform/av/audio_mix.h"
#include "platform/av/composition.h"
#include "platform/av/sound_output.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace quorbel::av {

class CompositionAudioReader;

// What the sound asks of the player, from the audio thread.
struct AudioClockLink {
    // What should be heard now, in output seconds; none while the clock is stopped.
    std::function<std::optional<double>()> clockSeconds;
    // The output plays in real time: its sound is heard from now on.
    std::function<void()> began;
    // No sound output can be had (the reason for the log).
    std::function<void(const std::string& reason)> unavailable;
    // The sound was moved back onto the clock.
    std::function<void()> corrected;
};

class PlayerAudio : public QObject {
    Q_OBJECT
public:
    explicit PlayerAudio(AudioClockLink link);
    ~PlayerAudio() override;

    // On the audio thread. Opens the sound output for `composition` at output
    // time `startSeconds` (the output is kept when it is already open for the
    // same composition and mix; the reader is then placed by the clock).
    void start(std::shared_ptr<const Composition> composition, std::optional<AudioMix> mix, double startSeconds);
    // On the audio thread. New gains for the sound playing, heard once what
    // the output already holds has played (its short buffer); nothing when no
    // sound plays.
    void setMix(std::optional<AudioMix> mix);
    // Closes the sound output; queued sound is dropped.
    void stop();

    // The output's buffer asked for, seconds: small, so that what is written
    // is heard soon and a pause is quiet at once.
    static constexpr double kBufferSeconds = 0.04;

private:
    void tick();
    void fail(const std::string& reason);

    AudioClockLink link_;
    std::shared_ptr<const Composition> composition_;
    std::optional<AudioMix> mix_;
    std::unique_ptr<CompositionAudioReader> reader_;
    SoundOutput output_;
    QTimer* timer_ = nullptr;
    bool began_ = false;
    bool placed_ = false; // the reader has been placed on the running clock
    bool failed_ = false;
    // (steady seconds, played seconds) of recent ticks, to see the output run.
    std::vector<std::pair<double, double>> progress_;
    std::vector<float> buffer_;
};

} // namespace quorbel::av
