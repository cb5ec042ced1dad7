#pragma once

#include <QtGlobal>

#include <functional>

// Runs the iterations of a loop at once on a pool of worker threads of its
// own, for the older reader's per-line crops. The pool is separate from
// whatever thread pool or queue the caller runs on, so a caller that blocks
// here never waits for its own threads. The caller works too: it takes
// iterations like every worker, so a batch finishes even when all workers
// are busy with another caller's batch. Any thread.
namespace ReadingOCR {

// Calls job(0) ... job(count - 1), each exactly once, in no set order and
// possibly at the same time, and returns when all have returned. Called
// from inside a job, the iterations run one after another on that thread.
// A job that throws ends only its own iteration.
void concurrentPerform(qsizetype count, const std::function<void(qsizetype)>& job);

// How many worker threads the pool has (besides the caller).
int cropPoolWorkers();

} // namespace ReadingOCR
