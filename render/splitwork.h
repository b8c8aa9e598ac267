#pragma once

#include <QThread>

#include <cstddef>
#include <future>

// Runs work(first, end) over [0, count) in two halves at once when the machine has a core to
// spare and the work is worth a thread's start; otherwise in one go, here.
template<typename Work>
void splitWork(size_t count, bool worthAThread, const Work &work)
{
    if (!worthAThread || count < 2 || QThread::idealThreadCount() < 2) {
        work(size_t(0), count);
        return;
    }
    const size_t middle = count / 2;
    auto secondHalf = std::async(std::launch::async, [&work, middle, count] { work(middle, count); });
    work(size_t(0), middle);
    secondHalf.wait();
}
