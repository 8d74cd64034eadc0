// Loaded into ConvertImg with LD_PRELOAD by the fault tests: counts, from
// main() on, the calls that write and place a result, by family, and makes the
// Nth call of one family fail (or kills the process there).
//   CONVIMG_FAULT_CALL    the family ("open", "write", ..., see kFamilies)
//   CONVIMG_FAULT_AT      which of its calls, from 1
//   CONVIMG_FAULT_KILL    when set, SIGKILL at that call instead of a failure
//   CONVIMG_FAULT_DELAY_MS  when set, that call waits so many milliseconds, then
//                         runs as usual instead of failing (a slow disk)
//   CONVIMG_FAULT_COUNTS  a file that gets "family count" lines at exit
//   CONVIMG_FAULT_TRACE   when set, the failed call's stack on standard error, and
//                         the crash's if one follows
// Writes to standard output and error are not counted: they carry the report.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The values index both kFamilies and gCalls, so a new family goes before kFamilyCount and needs
// its entry at the same place in kFamilies.
enum Family {
    kOpen,
    kWrite,
    kSync,
    kWriteOut,
    kRename,
    kUnlink,
    kLock,
    kMkdir,
    kTruncate,
    kMap,
    kThread,
    kAlloc,
    kFamilyCount
};

struct FamilyInfo {
    const char* name;
    int error;  // what a failed call sets errno to
};

// In the order of Family. The names serve twice, as the values that CONVIMG_FAULT_CALL accepts and
// as the labels in the counts file.
constexpr FamilyInfo kFamilies[kFamilyCount] = {
    {"open", EIO},      {"write", EIO},   {"fsync", EIO},     {"sync_file_range", EIO},
    {"rename", EIO},    {"unlink", EIO},  {"flock", ENOLCK},  {"mkdir", EIO},
    {"ftruncate", EIO}, {"mmap", ENOMEM}, {"thread", EAGAIN}, {"alloc", ENOMEM},
};

// Set only while the program's main runs. What the loader and static constructors do before it is
// not counted, so it cannot shift the number of the call to fail.
std::atomic<bool> gInMain{false};
// Starts at zero without a constructor having to run, which matters because the wrappers, malloc
// among them, are called before main.
std::atomic<long> gCalls[kFamilyCount];
// With -1 no family matches, so without a chosen call the library only counts. These settings are
// written before gInMain is set and only read afterwards.
int gChosen = -1;
// Calls are numbered from 1, so 0 matches none.
long gAt = 0;
bool gKill = false;
long gDelayMs = 0;
bool gTrace = false;

// RTLD_NEXT searches the libraries loaded after this one, and so finds the real function where a
// plain lookup would find the wrapper again.
template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The stack as "file offset" lines on standard error, for addr2line.
void printStack() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    // Goes round the wrapper, so that printing a trace does not pass through the code that asked
    // for it.
    static const auto realWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
    for (int i = 0; i < count; ++i) {
        Dl_info info{};
        // A frame that belongs to no loaded file cannot be given as file and offset, and is left
        // out.
        if (::dladdr(frames[i], &info) == 0 || !info.dli_fname) {
            continue;
        }
        char line[512];
        // The offset is the address less the base at which the file was loaded: a frame at
        // 0x7f0000001234 in a library loaded at 0x7f0000000000 prints as 0x1234. That stays the
        // same from run to run although the base moves.
        const int n = std::snprintf(line, sizeof line, "%s 0x%zx\n", info.dli_fname,
                                    static_cast<size_t>(static_cast<char*>(frames[i]) -
                                                        static_cast<char*>(info.dli_fbase)));
        if (n > 0) {
            (void)!realWrite(2, line, static_cast<size_t>(n));
        }
    }
}

extern "C" void onCrash(int signalNumber) {
    static const char kCrashed[] = "-- crashed here:\n";
    static const auto realWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
    (void)!realWrite(2, kCrashed, sizeof kCrashed - 1);
    // After the trace the default action is restored and the signal raised again, so the process
    // still dies by it and the parent sees a crash, not an ordinary exit.
    printStack();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Runs once, from countedMain, before counting starts. A family name that is not in the table
// leaves gChosen at -1, and a number that cannot be read becomes 0, so neither makes a call fail.
void readSettings() {
    const char* call = ::getenv("CONVIMG_FAULT_CALL");
    const char* at = ::getenv("CONVIMG_FAULT_AT");
    for (int f = 0; call && f < kFamilyCount; ++f) {
        if (std::strcmp(call, kFamilies[f].name) == 0) {
            gChosen = f;
        }
    }
    gAt = at ? std::strtol(at, nullptr, 10) : 0;
    gKill = ::getenv("CONVIMG_FAULT_KILL") != nullptr;
    const char* delay = ::getenv("CONVIMG_FAULT_DELAY_MS");
    gDelayMs = delay ? std::strtol(delay, nullptr, 10) : 0;
    gTrace = ::getenv("CONVIMG_FAULT_TRACE") != nullptr;
    if (gTrace) {
        ::signal(SIGSEGV, &onCrash);
    }
}

// False when this call is the one to fail; errno is then set.
bool proceed(Family family) {
    if (!gInMain.load(std::memory_order_relaxed)) {
        return true;
    }
    // The count is taken in one atomic step, so with several threads exactly one call gets the
    // number gAt. The call that fails is included in the counts.
    const long n = gCalls[family].fetch_add(1) + 1;
    if (family != gChosen || n != gAt) {
        return true;
    }
    // Looked at before the kill setting, so when both are given the call is only delayed.
    if (gDelayMs > 0) {
        // The wait may change errno, and a delayed call has to look to its caller like an ordinary
        // one.
        const int saved = errno;
        // 1500 ms become 1 s and 500,000,000 ns; nanosleep refuses a nanosecond part of a full
        // second or more.
        timespec wait{gDelayMs / 1000, (gDelayMs % 1000) * 1'000'000};
        // An interrupted sleep writes the time still to wait back into the same variable, so going
        // round again completes the delay without starting it over.
        while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
        errno = saved;
        return true;
    }
    if (gKill) {
        ::kill(::getpid(), SIGKILL);
    }
    if (gTrace) {
        printStack();
    }
    // Set last, because printing the stack may overwrite it.
    errno = kFamilies[family].error;
    return false;
}

// The lookup happens at the first call of each wrapper and is then kept; initialising a local
// static is safe between threads. The one argument gives both the type and the name to look up, so
// the two cannot differ.
#define REAL(name) static const auto real = next<decltype(&::name)>(#name)

// Called once main has returned, with counting already off. A process that is killed, or leaves by
// another way than returning from main, writes no counts. Failing to open the file is silent, as
// the program's own status must not change.
void writeCounts() {
    const char* path = ::getenv("CONVIMG_FAULT_COUNTS");
    if (!path) {
        return;
    }
    static const auto realOpen = next<int (*)(const char*, int, ...)>("open");
    static const auto realWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
    const int fd = realOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    // Every family gets a line, even with a count of 0, so a test can read from one run how many
    // calls there are to fail in turn.
    for (int f = 0; f < kFamilyCount; ++f) {
        char line[64];
        const int n =
            std::snprintf(line, sizeof line, "%s %ld\n", kFamilies[f].name, gCalls[f].load());
        if (n > 0) {
            (void)!realWrite(fd, line, static_cast<size_t>(n));
        }
    }
    ::close(fd);
}

using Main = int (*)(int, char**, char**);
// The program's own main, kept by __libc_start_main for countedMain to call.
Main gMain = nullptr;

// Stands in for main. The settings are read before the flag is raised, and the flag is lowered
// before the counts are written, so neither step adds to the numbers; the program's status is
// handed back unchanged.
int countedMain(int argc, char** argv, char** envp) {
    readSettings();
    gInMain = true;
    const int status = gMain(argc, argv, envp);
    gInMain = false;
    writeCounts();
    return status;
}

mode_t modeArgument(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

// glibc's own symbols, reached without a lookup that could allocate.
// NOLINTBEGIN(bugprone-reserved-identifier): their names are glibc's
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

// The startup code passes the address of main to this function, which makes it the one place where
// a preloaded library can put its own in front. Everything else is passed on as received.
int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtldFini)(), void* stackEnd) {
    using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
    static const auto real = next<Start>("__libc_start_main");
    gMain = main;
    return real(countedMain, argc, argv, init, fini, rtldFini, stackEnd);
}
// NOLINTEND(bugprone-reserved-identifier)

int open(const char* path, int flags, ...) {
    // The four open wrappers share one family, so the Nth open is counted across them, whichever
    // of them the program or a library calls.
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return proceed(kOpen) ? real(path, flags, mode) : -1;
}
int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return proceed(kOpen) ? real(path, flags, mode) : -1;
}
int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return proceed(kOpen) ? real(dir, path, flags, mode) : -1;
}
int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return proceed(kOpen) ? real(dir, path, flags, mode) : -1;
}

ssize_t write(int fd, const void* data, size_t size) {
    REAL(write);
    // For descriptors 0 to 2 the test ends before proceed is called, so those writes are neither
    // counted nor failed. The same holds for writev.
    return fd <= 2 || proceed(kWrite) ? real(fd, data, size) : -1;
}
ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
    REAL(pwrite);
    return proceed(kWrite) ? real(fd, data, size, at) : -1;
}
ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
    REAL(pwrite64);
    return proceed(kWrite) ? real(fd, data, size, at) : -1;
}
ssize_t writev(int fd, const iovec* parts, int count) {
    REAL(writev);
    return fd <= 2 || proceed(kWrite) ? real(fd, parts, count) : -1;
}

// Flushing one file, its data alone or a whole file system all count as fsync.
int fsync(int fd) {
    REAL(fsync);
    return proceed(kSync) ? real(fd) : -1;
}
int fdatasync(int fd) {
    REAL(fdatasync);
    return proceed(kSync) ? real(fd) : -1;
}
int syncfs(int fd) {
    REAL(syncfs);
    return proceed(kSync) ? real(fd) : -1;
}
// Has a family to itself, so starting the write-out can fail while the final fsync still works,
// and the other way round.
int sync_file_range(int fd, off64_t at, off64_t size, unsigned flags) {
    REAL(sync_file_range);
    return proceed(kWriteOut) ? real(fd, at, size, flags) : -1;
}

int rename(const char* from, const char* to) {
    REAL(rename);
    return proceed(kRename) ? real(from, to) : -1;
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
    REAL(renameat);
    return proceed(kRename) ? real(fromDir, from, toDir, to) : -1;
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    REAL(renameat2);
    return proceed(kRename) ? real(fromDir, from, toDir, to, flags) : -1;
}
// A link also puts a file under its final name, so it is counted with the renames.
int link(const char* from, const char* to) {
    REAL(link);
    return proceed(kRename) ? real(from, to) : -1;
}

int unlink(const char* path) {
    REAL(unlink);
    return proceed(kUnlink) ? real(path) : -1;
}
int unlinkat(int dir, const char* path, int flags) {
    REAL(unlinkat);
    return proceed(kUnlink) ? real(dir, path, flags) : -1;
}

int flock(int fd, int operation) {
    REAL(flock);
    return proceed(kLock) ? real(fd, operation) : -1;
}

int mkdir(const char* path, mode_t mode) {
    REAL(mkdir);
    return proceed(kMkdir) ? real(path, mode) : -1;
}
int mkdirat(int dir, const char* path, mode_t mode) {
    REAL(mkdirat);
    return proceed(kMkdir) ? real(dir, path, mode) : -1;
}

int ftruncate(int fd, off_t size) {
    REAL(ftruncate);
    return proceed(kTruncate) ? real(fd, size) : -1;
}
int ftruncate64(int fd, off64_t size) {
    REAL(ftruncate64);
    return proceed(kTruncate) ? real(fd, size) : -1;
}
// Reserving space is counted with setting the size: both are steps that size a file before its
// data is written.
int fallocate(int fd, int mode, off_t at, off_t size) {
    REAL(fallocate);
    return proceed(kTruncate) ? real(fd, mode, at, size) : -1;
}

void* mmap(void* at, size_t size, int protection, int flags, int fd, off_t offset) {
    REAL(mmap);
    // A failed mapping is MAP_FAILED, not a null pointer, and callers test for that value.
    return proceed(kMap) ? real(at, size, protection, flags, fd, offset) : MAP_FAILED;
}
void* mmap64(void* at, size_t size, int protection, int flags, int fd, off64_t offset) {
    REAL(mmap64);
    return proceed(kMap) ? real(at, size, protection, flags, fd, offset) : MAP_FAILED;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
    REAL(pthread_create);
    if (!proceed(kThread)) {
        // Thread functions return their error number and do not report it through errno, so -1
        // would be wrong here.
        return EAGAIN;
    }
    return real(thread, attributes, start, argument);
}

void* malloc(size_t size) {
    // Uses glibc's own entry and not next(), since a lookup that allocates would come back into
    // this function. The blocks are from glibc's heap, so its free, which is not wrapped, takes
    // them back.
    return proceed(kAlloc) ? __libc_malloc(size) : nullptr;
}
void* calloc(size_t count, size_t size) {
    return proceed(kAlloc) ? __libc_calloc(count, size) : nullptr;
}
void* realloc(void* old, size_t size) {
    // When the call is made to fail the old block is neither freed nor moved, as the standard
    // requires, and still belongs to the caller.
    return proceed(kAlloc) ? __libc_realloc(old, size) : nullptr;
}
void* aligned_alloc(size_t alignment, size_t size) {
    // Served by memalign, which takes the same two arguments; the size is not checked against the
    // alignment.
    return proceed(kAlloc) ? __libc_memalign(alignment, size) : nullptr;
}
void* memalign(size_t alignment, size_t size) {
    return proceed(kAlloc) ? __libc_memalign(alignment, size) : nullptr;
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    if (!proceed(kAlloc)) {
        // Like pthread_create, this returns the error itself. The caller's pointer is written only
        // on success.
        return ENOMEM;
    }
    void* p = __libc_memalign(alignment, size);
    if (!p) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}

}  // extern "C"
