#pragma once
// The one way the editor runs work off the GUI thread. Each job has a name
// (the tests wait for one by it), runs on the workers of its lane and hands
// its result, and any progress, to the GUI thread through the model.
// Teardown stops the jobs that end with the editor (the privacy scans, the
// media and pictures it was loading) through their std::stop_token: nothing
// of them is delivered afterwards, and the model waits for them when it goes.
// A job that runs to its end after the editor has closed (the export, which
// holds the model; the editing copy, the noise clean, transcription and the
// measures of the take, which write into the take's folder) is let go.

#include "editor/model/utility_work.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorbel {

enum class JobLane {
    interactive, // what a user waits for: the export, media, the filmstrip, reading stored files
    background,  // the editing copy, the noise clean, the measures of the take, the leak check
    analysis,    // the text and face scans and transcription: long, each spread over the processors
};

class EditorJobs {
    template <typename>
    struct FutureValue;
    template <typename T>
    struct FutureValue<QFuture<T>> {
        using type = T;
    };

public:
    enum class Lifetime { editor, beyondEditor };

    // `context`: the object results are handed to, on its thread.
    explicit EditorJobs(QObject* context) : context_(context) {}
    // Stops the jobs and waits for those that end with the editor.
    ~EditorJobs();
    EditorJobs(const EditorJobs&) = delete;
    EditorJobs& operator=(const EditorJobs&) = delete;

    // Starts `work` on its lane: called with the jobs' stop token when it
    // takes one. The future is the job's own, for a job whose result several
    // waiters share.
    template <typename Work>
    auto start(std::string name, JobLane lane, Work work, Lifetime lifetime = Lifetime::editor)
    {
        const std::stop_token stop = stop_.get_token();
        auto future = QtConcurrent::run(&pool(lane), [work = std::move(work), stop, lane, name]() mutable {
            if (lane != JobLane::interactive)
                lowerThreadPriority();
            try {
                if constexpr (std::is_invocable_v<Work&, std::stop_token>)
                    return work(stop);
                else
                    return work();
            } catch (const std::exception& e) {
                // Nothing is delivered for a job that failed; the log says why.
                logFailure(name, e.what());
                throw;
            }
        });
        remember(std::move(name), QFuture<void>(future), lifetime);
        return future;
    }

    // Starts `work` and calls `done` with its result on the GUI thread: for a
    // job that ends with the editor, unless the jobs were stopped in between;
    // for one that outlives it, while the context lives.
    template <typename Work, typename Done>
    void run(std::string name, JobLane lane, Work work, Done done, Lifetime lifetime = Lifetime::editor)
    {
        auto future = start(std::move(name), lane, std::move(work), lifetime);
        using Result = typename FutureValue<decltype(future)>::type;
        const bool endsWithEditor = lifetime == Lifetime::editor;
        if constexpr (std::is_void_v<Result>)
            future.then(context_, [alive = alive_, endsWithEditor, done = std::move(done)]() mutable {
                if (!endsWithEditor || *alive)
                    done();
            });
        else
            future.then(context_, [alive = alive_, endsWithEditor, done = std::move(done)](Result result) mutable {
                if (!endsWithEditor || *alive)
                    done(std::move(result));
            });
    }

    // A function any thread may call to hand a value to `deliver` on the GUI
    // thread, in order, until the jobs are stopped.
    template <typename T>
    std::function<void(T)> poster(std::function<void(T)> deliver)
    {
        return [context = QPointer<QObject>(context_), alive = alive_, deliver = std::move(deliver)](T value) {
            QMetaObject::invokeMethod(
                context.data(),
                [alive, deliver, value = std::move(value)]() mutable {
                    if (*alive)
                        deliver(std::move(value));
                },
                Qt::QueuedConnection);
        };
    }
    // The same for a progress: a value posted while one waits replaces it, so
    // a fast job never floods the event loop.
    std::function<void(double)> progress(std::function<void(double)> deliver);

    // Names of the jobs that have not ended.
    std::vector<std::string> running() const;

    // Asks every job to stop; no result or progress is delivered afterwards.
    void stop();

private:
    static QThreadPool& pool(JobLane lane);
    static void logFailure(const std::string& name, const char* what);
    void remember(std::string name, QFuture<void> future, Lifetime lifetime);

    struct Job {
        std::string name;
        QFuture<void> future;
        Lifetime lifetime;
    };
    QObject* context_;
    std::stop_source stop_;
    // Cleared by stop(); shared with the continuations, which may outlive this.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::vector<Job> jobs_; // GUI thread only
};

} // namespace quorbel
