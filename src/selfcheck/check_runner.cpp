#include "selfcheck/check_runner.h"

#include "export/export_errors.h"
#include "model/locked.h"
#include "platform/av/av_support.h"
#include "model/quorbel_error.h"
#include "selfcheck/bench_output.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>

namespace quorbel::Bench {

namespace {

std::atomic<bool> gFailed {false};
std::atomic<bool> gNotBuilt {false};

// The main thread's wait of the run-loop modes: services the main event loop
// in slices of 0.05 s until the flag is set.
void runLoopUntil(const std::shared_ptr<Locked<bool>>& done)
{
    while (!done->get()) {
        if (QCoreApplication::instance()) {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

} // namespace

std::string describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const QuorbelError*>(&error))
        return own->message();
    return error.what();
}

std::string errorTypeName(const std::exception& error)
{
    if (dynamic_cast<const CancellationError*>(&error))
        return "CancellationError";
    if (dynamic_cast<const av::MediaError*>(&error))
        return "MediaError";
    if (dynamic_cast<const QuorbelError*>(&error))
        return "QuorbelError";
    if (dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return "filesystem_error";
    return "exception";
}

void reportFailure(std::string_view check, std::string_view description)
{
    gFailed = true;
    say(std::string(check) + " failed: " + std::string(description));
}

void reportFailure(std::string_view check, const std::exception& error)
{
    reportFailure(check, describe(error));
}

void markNotBuilt()
{
    gNotBuilt = true;
}

bool failureReported()
{
    return gFailed.load();
}

void runAndEnd(RunMode mode, Body body, const std::function<void()>& then)
{
    switch (mode) {
    case RunMode::inlineRun:
        body([] {});
        break;
    case RunMode::semaphoreWait: {
        auto semaphore = std::make_shared<std::binary_semaphore>(0);
        auto signalled = std::make_shared<std::atomic<bool>>(false);
        std::thread([body = std::move(body), semaphore, signalled] {
            body([semaphore, signalled] {
                if (!signalled->exchange(true))
                    semaphore->release();
            });
        }).detach();
        semaphore->acquire();
        break;
    }
    case RunMode::sleepWait:
    case RunMode::runLoopWait:
    case RunMode::reelRunLoopWait:
    case RunMode::mainActorRunLoopWait: {
        auto done = Locked<bool>::make(false);
        Completion finish = [done] { done->set(true); };
        if (mode == RunMode::mainActorRunLoopWait && QCoreApplication::instance()) {
            QTimer::singleShot(0, QCoreApplication::instance(), [body = std::move(body), finish] { body(finish); });
        } else {
            std::thread([body = std::move(body), finish] { body(finish); }).detach();
        }
        if (mode == RunMode::sleepWait) {
            while (!done->get())
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else {
            runLoopUntil(done);
        }
        break;
    }
    }
    if (then)
        then();
    endProcess(failureReported() ? 1 : gNotBuilt.load() ? 2 : 0);
}

} // namespace quorbel::Bench
