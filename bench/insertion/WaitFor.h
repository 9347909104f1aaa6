#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <functional>

namespace quillvoce::bench {

// Turns the event loop, a millisecond at a time, until `done` holds or `seconds` pass.
inline bool waitFor(const std::function<bool()>& done, int seconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > seconds * 1000) {
            return false;
        }
        QEventLoop().processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

} // namespace quillvoce::bench
