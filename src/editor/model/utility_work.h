#pragma once
// The workers of the editor's jobs (editor/model/editor_jobs.h): pools of
// their own, never Qt's global pool. The utility and analysis pools' threads
// run at a lower scheduling priority, so that the preview, the interface and
// the export keep the processors first.

#include <QThreadPool>
#include <QtConcurrent>


namespace quorbel {

// The editing copy, the noise clean, the measures of the take, the leak check.
QThreadPool& utilityPool();
// The long analyses of a take (the text and face scans, transcription): a
// pool of lowered priority of their own, so that neither they nor the
// interactive work ever wait for the other.
QThreadPool& analysisPool();
// What a user waits for (the export, media loading, the filmstrip): normal
// priority, never behind an analysis or Qt's global pool.
QThreadPool& interactivePool();

// Lowers the calling thread's scheduling priority (once per thread).
void lowerThreadPriority();

} // namespace quorbel
