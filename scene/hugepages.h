#pragma once

#include <cstdint>

// Asks the kernel to back the memory from `from` up to `to` with huge pages, every whole huge
// page the range touches, there and then. A kernel that cannot (before Linux 6.1, or with huge
// pages turned off) leaves it in small pages; returns whether it did as asked.
bool backWithHugePages(uintptr_t from, uintptr_t to);
