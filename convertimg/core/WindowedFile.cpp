#include "convertimg/core/WindowedFile.h"

#include <algorithm>
#include <cstring>

namespace convertimg {
namespace {

// Windows start on a page, so that a read just before the last one still hits.
constexpr std::uint64_t kWindowAlign = 4096;

}  // namespace

std::size_t WindowedFile::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (offset >= size() || into.empty()) {
        return 0;
    }
    into = into.first(std::min<std::uint64_t>(into.size(), size() - offset));
    std::size_t used = 0;
    while (used < windows_.size() && !windows_[used].holds(offset, into.size())) {
        ++used;
    }
    if (used == windows_.size()) {
        if (into.size() > kSmallReadBytes) {
            return file_.readAt(offset, into);
        }
        used = 1 - lastUsed_;  // the other one
        Window& w = windows_[used];
        w.start = offset & ~(kWindowAlign - 1);
        w.bytes.resize(std::min<std::uint64_t>(kWindowBytes, size() - w.start));
        w.bytes.resize(file_.readAt(w.start, w.bytes));
    }
    lastUsed_ = used;
    // Fewer bytes only where the fill ended early (a read error, a shrunk file).
    const Window& w = windows_[used];
    const std::uint64_t end = w.start + w.bytes.size();
    const std::size_t n = offset >= end ? 0 : std::min<std::uint64_t>(into.size(), end - offset);
    if (n != 0) {
        std::memcpy(into.data(), w.bytes.data() + (offset - w.start), n);
    }
    return n;
}

}  // namespace convertimg
