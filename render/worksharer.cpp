/*
 * Runs work on the calling thread and one lasting helper thread at the same time. A share first
 * claims `sharing`; a caller that cannot claim it does its whole range alone. The winner posts a
 * job under the mutex, wakes the helper, does its own side, then waits for the job or withdraws it
 * before giving the claim back.
 */
#include "render/worksharer.h"

#include <algorithm>

WorkSharer &WorkSharer::shared()
{
    static WorkSharer sharer;
    return sharer;
}

WorkSharer::~WorkSharer()
{
    if (!helper.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    helper.join();
}

bool WorkSharer::canShare(size_t count, bool worthAThread)
{
    // Asked once: the library reads it from the system on every call.
    static const bool spareCore = std::thread::hardware_concurrency() >= 2;
    // The exchange comes last, so the claim is taken only once the other tests pass. Only
    // runBeside gives it back, so a caller told true must go there.
    return worthAThread && count >= 2 && spareCore && !sharing.exchange(true);
}

void WorkSharer::split(size_t count, bool worthAThread, const Work &work)
{
    split(count, worthAThread, work, {});
}

void WorkSharer::split(size_t count, bool worthAThread, const Work &work,
                       const std::function<void()> &meanwhile)
{
    const auto ownWork = [&meanwhile] {
        if (meanwhile)
            meanwhile();
    };
    if (!canShare(count, worthAThread)) {
        ownWork();
        work(0, count);
        return;
    }
    // Parts small enough that the last one begun is soon done, few enough that taking one
    // costs nothing next to it.
    constexpr size_t parts = 32;
    // Rounded down, so there may be more than 32 parts: 100 items make parts of 3, 34 in all, the
    // last holding one item.
    const size_t part = std::max<size_t>(1, count / parts);
    std::atomic<size_t> next{0};
    const auto takeParts = [&] {
        for (size_t first; (first = next.fetch_add(part)) < count;)
            work(first, std::min(first + part, count));
    };
    runBeside(
        [&] {
            ownWork();
            takeParts();
        },
        takeParts, true);
}

void WorkSharer::splitInTwo(size_t count, bool worthAThread, const Work &work)
{
    if (!canShare(count, worthAThread)) {
        work(0, count);
        return;
    }
    const size_t middle = count / 2;
    runBeside([&] { work(0, middle); }, [&] { work(middle, count); }, false);
}

void WorkSharer::runBeside(const std::function<void()> &here, const std::function<void()> &there,
                           bool withdrawable)
{
    if (!helper.joinable())
        helper = std::thread(&WorkSharer::serve, this);
    {
        std::lock_guard<std::mutex> lock(mutex);
        job = there;
        jobPending = true;
        jobBegun = false;
    }
    wake.notify_one();
    here();
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Withdrawing loses nothing in split, whose `here` returns only when the range is handed
        // out; splitInTwo must wait, as its second half runs nowhere else.
        if (withdrawable && !jobBegun)
            jobPending = false;
        else
            finished.wait(lock, [this] { return !jobPending; });
        job = nullptr;
    }
    sharing = false;
}

void WorkSharer::serve()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return jobPending || stopping; });
        if (stopping)
            return;
        jobBegun = true;
        // Unlocked during the job, so that the caller can take the mutex and see that it has
        // begun.
        lock.unlock();
        job();
        lock.lock();
        jobPending = false;
        finished.notify_one();
    }
}
