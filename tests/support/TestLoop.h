#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace quillvoce::test {

// The test's own turn of the event loop: run() returns once quit() was called, or false after a guard
// time that only a broken program reaches (it keeps a failing test from hanging the run).
class TestLoop {
  public:
    void quit() {
        finished_ = true;
        loop_.quit();
    }

    bool run(int guardSeconds = 30) {
        if (!finished_) {
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &loop_, &QEventLoop::quit);
            guard.start(guardSeconds * 1000);
            loop_.exec();
        }
        return finished_;
    }

  private:
    QEventLoop loop_;
    bool finished_ = false;
};

// Turns the event loop until `condition` holds, looking every few milliseconds; false after the guard time.
inline bool eventually(const std::function<bool()>& condition, int guardSeconds = 20) {
    if (condition()) {
        return true;
    }
    TestLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (condition()) {
            loop.quit();
        }
    });
    poll.start(10);
    return loop.run(guardSeconds);
}

} // namespace quillvoce::test
