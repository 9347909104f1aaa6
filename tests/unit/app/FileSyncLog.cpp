/*
 * Defines fsync and rename inside the test program, notes each call while recording is on, then
 * forwards it to the next definition. One mutex covers the flag and the list, so calls from
 * several threads are logged whole.
 */
#include "FileSyncLog.h"

#include <climits>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace quillvoce::test::FileSyncLog {

namespace {

std::mutex lock;
bool recording = false;
std::vector<std::string> calls;

void record(std::string call) {
    const std::lock_guard guard(lock);
    if (recording) {
        calls.push_back(std::move(call));
    }
}

std::string pathOf(int fd) {
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no terminator and gives -1 on failure, which becomes an empty path.
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

template <class Function> Function real(const char* name) {
    // RTLD_NEXT skips this program's own definition; a plain lookup could find the wrapper and
    // recurse.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

void start() {
    const std::lock_guard guard(lock);
    calls.clear();
    recording = true;
}

std::vector<std::string> stop() {
    const std::lock_guard guard(lock);
    recording = false;
    return std::move(calls);
}

} // namespace quillvoce::test::FileSyncLog

using quillvoce::test::FileSyncLog::pathOf;
using quillvoce::test::FileSyncLog::real;
using quillvoce::test::FileSyncLog::record;

// These take the C library's place for the whole test program and pass every call on to it.
extern "C" int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    // Logged before the call, so a failing fsync is listed too.
    record("fsync " + pathOf(fd));
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    record(std::string("rename ") + from + " " + to);
    return next(from, to);
}
