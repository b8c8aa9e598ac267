#pragma once

#include "render/worksharer.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// Passes items made on one thread to another in batches, so that making them (reading and
// decoding, say) runs beside using them, one of the two on the sharer's helper thread. Items
// that are batches of their own are handed over one at a time (`batchItems` 1).
template <typename Item, size_t batchItems = 256>
class HandOver
{
public:
    using Put = std::function<void(Item &&item)>;
    using Make = std::function<void(const Put &put)>;
    using Use = std::function<void(Item &item)>;

    // `make` puts every item; `use` takes each here, in the order made. Returns once all are
    // used. Without a core to spare, or not worth a thread, each is used as it is made.
    static void run(bool worthAThread, const Make &make, const Use &use)
    {
        share(worthAThread, make, use, false);
    }

    // The other way round: `make` runs here (it touches what only this thread may) and `use`
    // on the helper, each item in the order made. Returns once all are used.
    static void runUsingBeside(bool worthAThread, const Make &make, const Use &use)
    {
        share(worthAThread, make, use, true);
    }

private:
    static void share(bool worthAThread, const Make &make, const Use &use, bool makeHere)
    {
        HandOver handOver;
        // The calling thread takes the half that starts at 0; the halves wait on each other.
        const auto halves = [&](size_t first, size_t end) {
            if (end - first == 2)
                make([&use](Item &&item) { use(item); });
            else if ((first == 0) == makeHere)
                handOver.makeAll(make);
            else
                handOver.useAll(use);
        };
        WorkSharer::shared().splitInTwo(2, worthAThread, halves);
    }

    // Batches of 256 by default: big enough that a hand-over (a lock and perhaps a wake-up) is
    // rare next to the items' own cost, small enough that the user starts soon.
    static constexpr size_t batchesAhead = 4;
    using Batch = std::vector<Item>;

    void makeAll(const Make &make)
    {
        Batch batch;
        batch.reserve(batchItems);
        make([&](Item &&item) {
            batch.push_back(std::move(item));
            if (batch.size() == batchItems)
                send(batch);
        });
        send(batch);
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    }

    void send(Batch &batch)
    {
        if (batch.empty())
            return;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return ready.size() < batchesAhead; });
            ready.push_back(std::move(batch));
            batch = spare.empty() ? Batch() : std::move(spare.back());
            if (!spare.empty())
                spare.pop_back();
        }
        // Told once the lock is let go: woken under it, the user would only wait again for it.
        changed.notify_all();
        batch.clear();
        batch.reserve(batchItems);
    }

    void useAll(const Use &use)
    {
        for (;;) {
            Batch batch;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [this] { return !ready.empty() || done; });
                if (ready.empty())
                    return;
                batch = std::move(ready.front());
                ready.pop_front();
            }
            changed.notify_all();
            for (Item &item : batch)
                use(item);
            std::lock_guard<std::mutex> lock(mutex);
            spare.push_back(std::move(batch));
        }
    }

    // Thread rules: `mutex` guards all below; the maker waits while `batchesAhead` are ready,
    // the user while none is and the maker is not done.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> ready;
    std::vector<Batch> spare;
    bool done = false;
};
