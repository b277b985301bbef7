#include "editor/model/utility_work.h"

#include <QThread>

#include <algorithm>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorbel {

namespace {

QThreadPool* newPool(const char* name, int threads)
{
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(threads);
    pool->setObjectName(name);
    return pool;
}

} // namespace

QThreadPool& utilityPool()
{
    static QThreadPool* pool = newPool("quorbel.utility", 2);
    return *pool;
}

QThreadPool& analysisPool()
{
    // One thread for each analysis that can run at once; each spreads its
    // own work over the processors.
    static QThreadPool* pool = newPool("quorbel.analysis", 4);
    return *pool;
}

QThreadPool& interactivePool()
{
    static QThreadPool* pool = newPool("quorbel.interactive", std::max(4, QThread::idealThreadCount()));
    return *pool;
}

void lowerThreadPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // A nice value applies to the one thread on Linux; the threads it starts
    // (the editing copy's writer) inherit it.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, tid, 10);
}

} // namespace quorbel
