#include "convertimg/core/FileWriter.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convertimg/core/StopRequest.h"
#include "convertimg/core/WholeTransfer.h"

namespace convertimg {

namespace {
// Large enough that writes cost nothing beside encoding, small enough to stay
// well under one small image per worker.
constexpr std::size_t kBufferBytes = std::size_t{32} << 10;
}  // namespace

FileWriter::FileWriter(const std::string& path) : buffer_(kBufferBytes) {
    // Emptied only when it is not: ext4 writes out a file truncated on open
    // when it is closed. Our writes are started as the file grows and at
    // finish() instead, the same on every file system.
    fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    struct stat st {};
    if (!fd_ || ::fstat(fd_.get(), &st) != 0 ||
        (st.st_size != 0 && ::ftruncate(fd_.get(), 0) != 0)) {
        errno_ = errno;
    }
}

void FileWriter::writeAll(const std::uint8_t* data, std::size_t size) {
    if (stopRequested()) {
        stopped_ = true;
    }
    if (size == 0 || errno_ != 0 || stopped_ || !fd_) {
        return;
    }
    const Transfer written = writeFully(fd_.get(), {data, size});
    writeback_.wrote(fd_.get(), written.bytes);
    errno_ = written.error;
}

void FileWriter::flush() {
    writeAll(buffer_.data(), used_);
    used_ = 0;
}

void FileWriter::bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (size >= buffer_.size()) {
        // Large blocks (whole pixel planes) skip the buffer.
        flush();
        writeAll(p, size);
        return;
    }
    if (used_ + size > buffer_.size()) {
        flush();
    }
    std::memcpy(buffer_.data() + used_, p, size);
    used_ += size;
}

std::uint8_t* FileWriter::reserve(std::size_t size) {
    if (used_ + size > buffer_.size()) {
        flush();
    }
    if (size > buffer_.size()) {
        buffer_.resize(size);
    }
    return buffer_.data() + used_;
}

void FileWriter::zeros(std::size_t n) {
    for (; n > 0; --n) {
        u8(0);
    }
}

Status FileWriter::status() const {
    if (errno_ != 0) {
        return fail(ErrorCode::WriteFailed, systemReason(errno_));
    }
    if (stopped_) {
        return stoppedError();
    }
    return Ok{};
}

Status FileWriter::finish() {
    flush();
    if (fd_) {
        if (errno_ == 0 && !stopped_) {
            writeback_.finished(fd_.get());
        }
        if (const int closeError = fd_.close(); closeError != 0 && errno_ == 0) {
            errno_ = closeError;
        }
    }
    return status();
}

}  // namespace convertimg
