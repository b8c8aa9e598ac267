#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

// Shares work between the calling thread and one helper thread that waits for it for the life
// of the program: a thread started per share cost about 70 µs here, a waiting one about 30 µs.
class WorkSharer
{
public:
    using Work = std::function<void(size_t first, size_t end)>;

    // The one sharer of the program.
    static WorkSharer &shared();

    WorkSharer() = default;
    ~WorkSharer();
    WorkSharer(const WorkSharer &) = delete;
    WorkSharer &operator=(const WorkSharer &) = delete;

    // Runs work(first, end) over [0, count): on this thread and the helper at once when the
    // machine has a core to spare and the work is worth the hand-over, otherwise in one go,
    // here. The range is handed out a few parts at a time to whichever thread is free, so
    // that a helper kept waiting for its core holds up no more than the part it has begun.
    // Returns once all of it is done. A share asked for while another runs (from inside the
    // work, or from a second thread) is done here in one go rather than waiting.
    void split(size_t count, bool worthAThread, const Work &work);
    // The same, this thread first running `meanwhile` while the helper begins the range: for
    // work of this thread's own that neither needs the range's results nor touches its data.
    void split(size_t count, bool worthAThread, const Work &work,
               const std::function<void()> &meanwhile);
    // The same in two halves, [0, count / 2) here and the rest on the helper, both running at
    // once: for halves that wait on each other.
    void splitInTwo(size_t count, bool worthAThread, const Work &work);

private:
    bool canShare(size_t count, bool worthAThread);
    // Runs `there` on the helper while `here` runs on this thread; with `withdrawable`, a
    // `there` the helper has not begun by the time `here` is done is not run at all.
    void runBeside(const std::function<void()> &here, const std::function<void()> &there,
                   bool withdrawable);
    void serve();

    // Thread rules: `mutex` guards `job`, `jobPending`, `jobBegun` and `stopping`. The helper
    // runs the job outside the lock; the caller waits for `jobPending` to fall, or withdraws a
    // job not begun, before it returns, so all the job refers to outlives its use.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::function<void()> job;
    bool jobPending = false;
    bool jobBegun = false;
    bool stopping = false;
    // Set by the one caller whose share is under way; any other works alone.
    std::atomic<bool> sharing{false};
    // Started by the first share, touched by no other thread.
    std::thread helper;
};

// Shares work(first, end) over [0, count) as WorkSharer::split does, through the program's sharer.
template <typename Work>
void splitWork(size_t count, bool worthAThread, const Work &work,
               const std::function<void()> &meanwhile = {})
{
    WorkSharer::shared().split(count, worthAThread, std::cref(work), meanwhile);
}
