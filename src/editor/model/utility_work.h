#pragma once
// Background work of utility priority (the editing copy, the noise clean, the
// measures of the take): a pool of its own whose threads run at a lower
// scheduling priority, so that the preview and the interface keep the
// processors first.

#include <QThreadPool>
#include <QtConcurrent>

#include <type_traits>
#include <utility>

namespace quorbel {

// The pool; its threads lower their own priority when they start a task.
QThreadPool& utilityPool();
// The long analyses of a take (the text and face scans, transcription): a
// pool of lowered priority of their own, so that neither they nor the export,
// the media loading and the filmstrip, which run on Qt's global pool at
// normal priority, ever wait for the other.
QThreadPool& analysisPool();
// Lowers the calling thread's scheduling priority (once per thread).
void lowerThreadPriority();

template <class F>
auto runUtilityWork(F&& work) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
{
    return QtConcurrent::run(&utilityPool(), [work = std::forward<F>(work)]() mutable {
        lowerThreadPriority();
        return work();
    });
}

template <class F>
auto runAnalysis(F&& work) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
{
    return QtConcurrent::run(&analysisPool(), [work = std::forward<F>(work)]() mutable {
        lowerThreadPriority();
        return work();
    });
}

} // namespace quorbel
