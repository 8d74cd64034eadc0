#pragma once

#include <cstdint>

namespace convertimg {

// Bytes this process could still take before the system, its control group
// or its own limits run out: the least of the kernel's MemAvailable, the
// control group's memory.max less what it uses, and the address space and
// data limits less what the process maps already. What cannot be read counts
// as no bound.
std::uint64_t availableMemory();

// The decoded images a run may hold at once: half of availableMemory(), so
// that the codecs' own buffers, the thread stacks and the page cache keep
// the other half.
std::uint64_t imageMemoryBudget();

}  // namespace convertimg
