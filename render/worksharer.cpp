#include "render/worksharer.h"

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

void WorkSharer::split(size_t count, bool worthAThread, const Work &work)
{
    // Asked once: the library reads it from the system on every call.
    static const bool spareCore = std::thread::hardware_concurrency() >= 2;
    if (!worthAThread || count < 2 || !spareCore || sharing.exchange(true)) {
        work(0, count);
        return;
    }
    if (!helper.joinable())
        helper = std::thread(&WorkSharer::serve, this);
    const size_t middle = count / 2;
    {
        std::lock_guard<std::mutex> lock(mutex);
        job = [&work, middle, count] { work(middle, count); };
        jobPending = true;
    }
    wake.notify_one();
    work(0, middle);
    {
        std::unique_lock<std::mutex> lock(mutex);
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
        lock.unlock();
        job();
        lock.lock();
        jobPending = false;
        finished.notify_one();
    }
}
