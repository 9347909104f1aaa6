#pragma once

// Tells ThreadSanitizer of a hand-over between threads that goes through Qt's own queues (posted events,
// the thread pool's queue). The system's Qt is built without the sanitizer, so the locks of those queues
// are invisible to it and it would take everything the receiving thread reads for unordered with what the
// sending thread wrote before. Outside sanitizer builds all of this is nothing.

#if defined(__SANITIZE_THREAD__)
extern "C" {
void __tsan_acquire(void* address);
void __tsan_release(void* address);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

namespace quillvoce::ThreadHandOver {

// Whether this build is checked by ThreadSanitizer, so that a hand-over needs announcing at all.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool announced = true;
#else
inline constexpr bool announced = false;
#endif

// The sender's writes so far happen before whatever follows an `acquire` of the same address.
inline void release([[maybe_unused]] void* address) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(address);
#endif
}

inline void acquire([[maybe_unused]] void* address) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(address);
#endif
}

// While it lives, this thread's accesses go unrecorded: for the queue's own copy of what is handed over,
// which the receiver reads before its `acquire` can run.
class UncheckedScope {
  public:
#if defined(__SANITIZE_THREAD__)
    UncheckedScope() {
        __tsan_ignore_thread_begin();
    }
    ~UncheckedScope() {
        __tsan_ignore_thread_end();
    }
#else
    UncheckedScope() = default;
#endif
    UncheckedScope(const UncheckedScope&) = delete;
    UncheckedScope& operator=(const UncheckedScope&) = delete;
};

} // namespace quillvoce::ThreadHandOver
