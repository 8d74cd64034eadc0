#include "convertimg/app/StandardDescriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "convertimg/core/UniqueFd.h"

namespace convertimg {

void openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // Those below fd are open, so open() gives fd itself. Without
        // /dev/null (a bare chroot), a descriptor of the root folder still
        // holds the place: writes to it fail, and no file can take it.
        UniqueFd opened(::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));
        if (!opened) {
            opened.reset(::open("/", O_PATH));
        }
        if (opened.get() == fd) {
            (void)opened.release();  // it holds the place itself, for the whole run
        } else if (opened) {
            ::dup2(opened.get(), fd);
        }
    }
}

}  // namespace convertimg
