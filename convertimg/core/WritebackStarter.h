#pragma once

#include <cstddef>

namespace convertimg {

// Starts the disk writes of a file while it is still being written, every
// few megabytes, so that the sync before the file is renamed into place waits
// for its last pages only (a 300 MB result waited 0.12 s for all of them).
class WritebackStarter {
  public:
    // Told of the bytes just written to `fd`.
    void wrote(int fd, std::size_t bytes);
    // The file is written: its last writes start too, before its writer
    // moves on to other work.
    void finished(int fd);

  private:
    void start(int fd);

    std::size_t pending_ = 0;
};

}  // namespace convertimg
