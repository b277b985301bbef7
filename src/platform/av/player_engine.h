#pragma once
// The player's engine, shared by its threads, declared apart so that each
// thread's work lives in a file of its own. Internal to the player.

#include "platform/av/player.h"
#include "platform/av/player_audio.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace quorbel::av {

using Clock = std::chrono::steady_clock;

struct Player::Engine : std::enable_shared_from_this<Engine> {
    explicit Engine(Player* owner) : owner(owner) {}

    Player* owner; // events are posted to it from its own thread and the engine's, joined before it goes

    // Everything below `lock` guards.
    std::mutex lock;
    std::condition_variable changed;
    bool stop = false;

    std::shared_ptr<PlayerItem> item;
    std::shared_ptr<const Composition> itemComposition; // shared with the sound
    uint64_t itemSerial = 0;
    uint64_t generation = 1;  // a seek, item, play or pause makes what is under way stale
    bool playing = false;
    int64_t position = 0;     // ticks: the seek target, the pause point or where playing starts
    bool needFrame = false;   // the picture at `position` is to be drawn
    uint64_t redraws = 0;     // new looks while paused
    uint64_t redrawsDone = 0;
    bool muted = false;
    int64_t frameDuration = 1; // of the current video composition

    // The seek under way: finished when its picture is shown, or ended
    // unfinished by whatever makes its generation stale first.
    struct PendingSeek {
        uint64_t generation;
        SeekCompletion completion;
    };
    std::optional<PendingSeek> runningSeek;

    // The clock, running while playing once pictures and sound are ready.
    bool clockRunning = false;
    Clock::time_point clockOrigin;
    int64_t clockOriginTicks = 0;

    // One stretch of play: what the presentation waits for.
    Clock::time_point playRequested;
    bool soundWanted = false;
    bool soundBegun = false; // the output plays in real time (kept while it stays open)
    bool soundUnavailable = false;
    bool soundUnavailableLogged = false;
    bool moreFrames = true;   // the control thread has pictures left to request this stretch
    int framesAhead = 0;      // requested and not yet shown or dropped, this generation
    int64_t endTicks = 0;

    // Drawn pictures waiting for their time, in output order.
    struct Drawn {
        uint64_t generation = 0;
        uint64_t itemSerial = 0;
        int64_t ticks = 0;
        VideoFramePtr frame;
        std::vector<SourceFrame> sources;
        bool still = false; // a seek's or a new look's picture: shown at once
        Clock::time_point asked; // when it was handed to the compositor
    };
    std::deque<Drawn> drawn;
    // How long a picture takes from being handed to the compositor until it is
    // drawn, lately: a picture that would come back after its time is not drawn.
    Clock::duration drawTime {0};
    int drawing = 0; // pictures played that the compositor has not handed back yet

    // The picture on screen.
    ShownFrame shown;
    // What a new look redraws: the source pictures of the newest still asked
    // for (it may still be drawing) or of the last picture played.
    struct Picture {
        uint64_t itemSerial = 0;
        int64_t ticks = 0;
        std::vector<SourceFrame> sources;
    };
    std::optional<Picture> picture;
    FrameTap tap;
    Statistics statistics;
    std::atomic<bool> signalPending {false};

    std::thread control;
    std::thread presentation;
    PlayerAudio* sound = nullptr; // lives on the player's sound thread, which outlasts these threads
    // What the sound output was last started with: kept open for the same.
    std::shared_ptr<const Composition> soundComposition;
    std::optional<AudioMix> soundMix;

    // --- the clock and the sound (player_clock.cpp) --------------------------

    static Clock::duration ticksDuration(int64_t ticks);

    // Called with `lock` held.
    std::optional<double> clockSecondsLocked(Clock::time_point now) const;
    int64_t nowTicksLocked(Clock::time_point now) const;
    Clock::time_point dueLocked(int64_t ticks) const;

    void startSound(uint64_t gen);
    // The item's mix changed: the sound that plays takes it without
    // reopening its output.
    void mixChanged();
    void stopSound();
    AudioClockLink soundLink();

    // --- generations and posting to the owner (player.cpp) -------------------

    // Called with `lock` held. Ends the seek under way unfinished.
    void bumpLocked();

    // Posting to the owner, to run on its thread.
    void post(std::function<void()> f);
    // The seek of generation `gen`, if it is still the one under way, finished.
    void finishSeek(uint64_t gen);
    void setStatus(const std::shared_ptr<PlayerItem>& it, PlayerItem::Status status, const std::string& error);

    std::shared_ptr<PlayerItem> currentItem();

    // --- the control thread and the decoding threads (player_decoding.cpp) ---

    class SourceDecoder;

    struct Snapshot {
        uint64_t generation = 0;
        uint64_t itemSerial = 0;
        std::shared_ptr<PlayerItem> item;
        bool playing = false;
        int64_t position = 0;
        bool needFrame = false;
        bool redraw = false;
    };

    bool hasWorkLocked(uint64_t seenItem, uint64_t seenGeneration) const;
    void runControl();
    // The source pictures of `ticks`, or nothing when the generation went stale
    // while waiting. Throws the decoder's error.
    std::optional<std::vector<SourceFrame>> sourcesAt(std::map<int, std::unique_ptr<SourceDecoder>>& decoders,
                                                      const std::vector<int>& ids, int64_t ticks, bool seeking,
                                                      uint64_t gen);
    std::optional<std::vector<SourceFrame>> collect(
        const std::vector<std::pair<int, std::shared_future<VideoFramePtr>>>& futures, uint64_t gen);
    void drawStill(const Snapshot& s, std::map<int, std::unique_ptr<SourceDecoder>>& decoders);
    void redrawShown(const Snapshot& s);
    void compose(const std::shared_ptr<const VideoCompositing>& vc, const Snapshot& s, int64_t ticks,
                 std::vector<SourceFrame> sources, bool still);
    void playStretch(const Snapshot& s, std::map<int, std::unique_ptr<SourceDecoder>>& decoders);

    // --- the presentation thread (player_presentation.cpp) -------------------

    void publish(Drawn d);
    void deliver(Drawn d);
    void runPresentation();
};

} // namespace quorbel::av
