#include "editor/model/editor_jobs.h"

#include "platform/desktop/system_log.h"


namespace quorbel {

EditorJobs::~EditorJobs()
{
    stop();
    for (Job& job : jobs_)
        if (job.lifetime == Lifetime::editor)
            job.future.waitForFinished();
}

QThreadPool& EditorJobs::pool(JobLane lane)
{
    switch (lane) {
    case JobLane::interactive:
        return interactivePool();
    case JobLane::background:
        return utilityPool();
    case JobLane::analysis:
        return analysisPool();
    }
    return interactivePool();
}

void EditorJobs::logFailure(const std::string& name, const char* what)
{
    desktop::systemLog("Editor: " + name + " failed: " + what);
}

void EditorJobs::remember(std::string name, QFuture<void> future, Lifetime lifetime)
{
    std::erase_if(jobs_, [](const Job& job) { return job.future.isFinished(); });
    jobs_.push_back(Job {std::move(name), std::move(future), lifetime});
}

std::function<void(double)> EditorJobs::progress(std::function<void(double)> deliver)
{
    struct Latest {
        std::atomic<double> value {0};
        std::atomic<bool> waiting {false};
    };
    auto latest = std::make_shared<Latest>();
    return [context = QPointer<QObject>(context_), alive = alive_, latest, deliver = std::move(deliver)](double v) {
        latest->value = v;
        if (latest->waiting.exchange(true))
            return; // the one waiting will carry this value
        QMetaObject::invokeMethod(
            context.data(),
            [alive, latest, deliver] {
                latest->waiting = false;
                if (*alive)
                    deliver(latest->value);
            },
            Qt::QueuedConnection);
    };
}

std::vector<std::string> EditorJobs::running() const
{
    std::vector<std::string> out;
    for (const Job& job : jobs_)
        if (!job.future.isFinished())
            out.push_back(job.name);
    return out;
}

void EditorJobs::stop()
{
    *alive_ = false;
    stop_.request_stop();
}

} // namespace quorbel
