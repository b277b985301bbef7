#pragma once
// The teleprompter as its tests drive it: preferences in a home of the test's
// own, a sound source that only counts what is asked of it, a clock the test
// moves, and the event loop run until something holds.

#include "prompter/prompter_listener.h"
#include "prompter/teleprompter.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorbel::test {

// Preferences in a private home.
class PrompterHome {
public:
    PrompterHome()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quorbel"));
        QCoreApplication::setApplicationName(QStringLiteral("Quorbel"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((home_.home() / ".config").string()));
        QSettings().clear();
    }

private:
    TempHome home_;
};

// A microphone that delivers nothing and counts its openings; shared state,
// so a test still reads it once the listener owns the source.
struct SourceLog {
    std::atomic<int> opens {0};
    std::atomic<int> closes {0};
    std::vector<std::optional<std::string>> ids;
    bool failOpen = false;
    bool isOpen() const { return opens > closes; }
};

class CountingSource : public SoundSource {
public:
    explicit CountingSource(std::shared_ptr<SourceLog> log) : log_(std::move(log)) {}
    void open(const std::optional<std::string>& micID, Samples, std::function<void()>) override
    {
        if (log_->failOpen)
            throw std::runtime_error("no sound server");
        log_->ids.push_back(micID);
        ++log_->opens;
    }
    void close() override
    {
        if (log_->isOpen())
            ++log_->closes;
    }

private:
    std::shared_ptr<SourceLog> log_;
};

// A clock that moves only when told.
struct TestClock {
    std::chrono::steady_clock::time_point now {};
    void advance(double seconds)
    {
        now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }
    Teleprompter::Clock function()
    {
        return [this] { return now; };
    }
};

// A teleprompter on the counting source. `modelFolder` empty: a folder with
// no model, so listening fails at once with the recognition sentence.
struct PrompterRig {
    explicit PrompterRig(std::filesystem::path modelFolder = "/nonexistent/model")
        : log(std::make_shared<SourceLog>()),
          prompter(std::make_unique<PrompterListener>(std::make_unique<CountingSource>(log), modelFolder),
                   clock.function())
    {
    }
    ~PrompterRig()
    {
        prompter.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One tick `seconds` after the last.
    void tickAfter(double seconds)
    {
        clock.advance(seconds);
        prompter.tick();
    }

    PrompterHome home;
    std::shared_ptr<SourceLog> log;
    TestClock clock;
    Teleprompter prompter;
};

inline bool pumpUntil(const std::function<bool()>& done, double seconds)
{
    return QTest::qWaitFor(done, static_cast<int>(seconds * 1000));
}

} // namespace quorbel::test
