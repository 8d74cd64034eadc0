// Must not compile: a Status or Result dropped unread is an error the caller lost.
#include "convertimg/core/Error.h"

namespace {
convertimg::Status check() {
    return convertimg::fail(convertimg::ErrorCode::Corrupt);
}
convertimg::Result<int> count() {
    return 1;
}
}  // namespace

int main() {
    check();
    count();
    return 0;
}
