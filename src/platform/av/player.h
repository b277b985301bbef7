#pragma once
// The preview player: plays a composition whose pictures a custom compositor
// draws, with its audio mixed into the sound output, and seeks exactly.
//
// How it runs: one decoding thread per source video track (with frame threads
// while playing; a single-threaded decoder that jumps to key frames for
// seeks), a control thread that pairs the source pictures of each output time
// and hands them to the compositor a few frames ahead, a presentation thread
// that shows every drawn picture when the clock reaches its time and drops the
// late ones, and an audio thread that feeds the mixed tracks into the sound
// server's output with a small buffer. The clock is the steady clock; the
// sound is placed on it (what is written now is heard after the output's
// queued duration), and playing starts only once the sound output has begun,
// so the picture never runs ahead of sound that is not heard yet. Without a
// sound output the preview plays silent on the steady clock.
//
// Every request carries a generation number: a seek, a new item or a pause
// makes the pictures still being decoded or drawn stale, and they are dropped
// when they come back. The source pictures of the picture on screen are kept,
// so a new look while paused draws that picture again without decoding.

#include "platform/av/audio_mix.h"
#include "platform/av/composition.h"
#include "platform/av/composition_reader.h"
#include "platform/av/video_frame.h"

#include <QObject>

class QThread;

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorbel::av {

// What a video composition with a custom compositor gives the player: the
// frame grid, the tracks whose pictures it needs and the drawing itself.
class VideoCompositing {
public:
    virtual ~VideoCompositing() = default;
    // Ticks of 1/600 s between output frames (at least 1).
    virtual int64_t frameDurationTicks() const = 0;
    // The composition's video tracks whose pictures a drawing needs.
    virtual std::vector<int> sourceTrackIDs() const = 0;
    // How many frames may be decoded or drawn at once ahead of the screen.
    virtual int framesInFlight() const { return 4; }
    // Draws the picture of `outputTicks` from the source pictures without
    // blocking; `done` runs exactly once, on any thread, with the picture or
    // null when it could not be drawn. Drawings finish in the order started.
    virtual void compose(int64_t outputTicks, std::vector<SourceFrame> sources,
                         std::function<void(std::shared_ptr<const VideoFrame>)> done) const = 0;
    // Drawings started and not yet begun may finish undrawn (they are stale).
    virtual void cancelPending() const {}
};

class Player;

// What the player plays: a composition, the video composition that draws its
// pictures and the audio mix of its tracks.
class PlayerItem {
public:
    enum class Status { unknown = 0, readyToPlay = 1, failed = 2 };

    explicit PlayerItem(Composition composition);
    ~PlayerItem();
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    const Composition& composition() const { return composition_; }
    int64_t duration() const { return composition_.duration(); }

    // Any thread. A new video composition shows from the next picture drawn;
    // while paused the picture on screen is drawn again with it.
    void setVideoComposition(std::shared_ptr<const VideoCompositing> videoComposition);
    std::shared_ptr<const VideoCompositing> videoComposition() const;
    // Heard at once while the item plays.
    void setAudioMix(std::optional<AudioMix> mix);
    std::optional<AudioMix> audioMix() const;

    // Unknown until the player has opened the item's sources.
    Status status() const;
    // The reason of a failed status; empty otherwise.
    std::string error() const;

private:
    friend class Player;
    struct State;
    Composition composition_;
    std::shared_ptr<State> state_;
};

// A picture that was shown: the picture, its output time and when it went on
// screen (the steady clock).
struct ShownFrame {
    VideoFramePtr frame;
    int64_t outputTicks = 0;
    std::chrono::steady_clock::time_point shownAt;
    std::uint64_t serial = 0; // counts shown pictures, from 1
};

class Player : public QObject {
    Q_OBJECT
public:
    explicit Player(QObject* parent = nullptr);
    ~Player() override;

    // The player starts paused at time 0 of the new item (playing on if it was
    // playing). Null removes the item.
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);
    std::shared_ptr<PlayerItem> currentItem() const;

    void play();
    void pause();
    // 1 while playing (also while waiting for the first pictures or sound), else 0.
    double rate() const;
    // The playhead in output seconds: the clock while playing, the last seek
    // target or pause point otherwise.
    double currentTime() const;

    // Exact seek to output seconds (not finite: 0; limited to the item). The
    // completion runs once, on this object's thread: when the picture of that
    // time is shown (true), or when a later seek, a new item, play, pause or
    // the end of the item interrupts it first (false).
    using SeekCompletion = std::function<void(bool finished)>;
    void seek(double seconds, SeekCompletion completion = {});

    void setMuted(bool muted);
    bool isMuted() const;

    // Called on the presentation thread with every picture shown, in order.
    using FrameTap = std::function<void(const ShownFrame&)>;
    void setFrameTap(FrameTap tap);

    // The picture on screen; any thread. Empty before the first.
    ShownFrame latestFrame() const;

    struct Statistics {
        std::uint64_t shown = 0;
        std::uint64_t dropped = 0;         // drawn or due while playing, not shown in time
        std::uint64_t audioCorrections = 0; // times the sound was moved back onto the clock
    };
    Statistics statistics() const;

    // True when no sound output could be opened; the preview then plays silent.
    bool audioUnavailable() const;

signals:
    // A new picture is in latestFrame() (queued; several pictures may share one signal).
    void frameAvailable();
    // The current item's status changed.
    void itemStatusChanged();
    // Playing reached the item's end; the player has paused there.
    void playedToEnd();

private:
    struct Engine;
    std::shared_ptr<Engine> engine_;
    std::unique_ptr<QThread> soundThread_; // the sound output's, with its event loop
};

} // namespace quorbel::av
