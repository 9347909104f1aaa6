#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace quillvoce {

// The thread a key listener reads on, and the requests its owner leaves for it from another thread. The
// thread sleeps in poll() with wakeFd() among its descriptors; a request makes that readable.
class ListenerThread {
  public:
    struct Requests {
        bool stop = false;
        bool rearm = false;
    };

    ListenerThread();
    // Stops the thread (see stop()).
    ~ListenerThread();
    ListenerThread(const ListenerThread&) = delete;
    ListenerThread& operator=(const ListenerThread&) = delete;

    // False when the wake-up descriptor could not be made; nothing can run then.
    bool isUsable() const { return wakeFd_ >= 0; }
    bool isRunning() const { return thread_.joinable(); }
    void start(std::function<void()> body);
    // Asks the thread to end, and waits until it has. The owner calls it before tearing down what the
    // thread uses.
    void stop();

    // From the owner's thread.
    void requestRearm();
    void wake() const;

    // From the listener's thread: the wake-up descriptor to poll, and the requests since the last call.
    int wakeFd() const { return wakeFd_; }
    Requests takeRequests();

  private:
    int wakeFd_;
    std::atomic<bool> stopWanted_ = false;
    std::atomic<bool> rearmWanted_ = false;
    std::thread thread_;
};

} // namespace quillvoce
