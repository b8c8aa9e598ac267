#include "scene/hugepages.h"

#ifdef __linux__
#include <sys/mman.h>
// Linux 6.1 has it; C libraries before then do not name it.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif
#endif

bool backWithHugePages(uintptr_t from, uintptr_t to)
{
#ifdef __linux__
    constexpr uintptr_t hugePage = 2 << 20;
    from &= ~(hugePage - 1);
    to = (to + hugePage - 1) & ~(hugePage - 1);
    // What lies in each whole huge page of the range is copied into one.
    return ::madvise(reinterpret_cast<void *>(from), to - from, MADV_COLLAPSE) == 0;
#else
    (void)from;
    (void)to;
    return false;
#endif
}
