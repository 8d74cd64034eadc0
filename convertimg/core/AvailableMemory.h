#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace convertimg {

// Bytes this process could still take before the system, its control groups
// or its own limits run out: the least of the kernel's MemAvailable, what
// each control group's memory.max (or memory.high) leaves, and the address
// space and data limits less what the process maps already and `reserved`,
// what its threads will take of them. What cannot be read counts as no bound.
std::uint64_t availableMemory(std::uint64_t reserved = 0);

// What a control group's limit leaves (`limit`: its memory.max or
// memory.high, `current` its memory.current, `stat` its memory.stat): the
// limit less its use, not counting the inactive page cache (inactive_file),
// which the kernel reclaims before it fails an allocation. None for "max" or
// a text it cannot read.
std::optional<std::uint64_t> groupHeadroom(std::string_view limit, std::string_view current,
                                           std::string_view stat);

// The allocator's arenas: glibc gives each thread one of its own, up to 8 a
// core, each beside the first reserving 64 MiB of address space (a 50-photo
// run on 15 cores reserved 1.8 GB for the 0.55 GB it used), which only a limit
// on the address space or data makes count. Four shared by 15 workers cost 300
// small images to JPEG a tenth more CPU (the arenas' locks, and memory mapped
// afresh) and a sixth more time than one a worker. Under an address-space or
// data limit, the first alone: it reserves nothing ahead.
constexpr unsigned kAllocatorArenas = 16;
constexpr std::uint64_t kArenaBytes = std::uint64_t{64} << 20;
// The stack of each thread started under such a limit, in place of the 8 MiB
// glibc takes from the stack limit: every pair of formats converts with
// stacks of 128 KiB.
constexpr std::size_t kLimitedStackBytes = std::size_t{2} << 20;
// Caps the arenas and, under such a limit, the stacks of the threads started
// from then on: before a run starts its own.
void limitThreadReserve();

// Address space `threads` more threads reserve before they hold an image:
// their stacks, and the arenas they may open (none under a limit).
std::uint64_t threadReserve(unsigned threads);

// The decoded images a run of `threads` threads may hold at once: half of
// availableMemory(threadReserve(threads)), so that the codecs' own buffers
// and the page cache keep the other half.
std::uint64_t imageMemoryBudget(unsigned threads);

}  // namespace convertimg
