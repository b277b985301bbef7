#include "editor/model/utility_work.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorbel {

QThreadPool& utilityPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setObjectName("quorbel.utility");
        return p;
    }();
    return *pool;
}

QThreadPool& analysisPool()
{
    // One thread for each analysis that can run at once; each spreads its
    // own work over the processors.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        p->setObjectName("quorbel.analysis");
        return p;
    }();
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
