#pragma once

#include <QObject>
#include <functional>

// The main thread is the thread of the Qt event loop (the application object's thread).
namespace quillvoce::MainThread {

// Queues `work` to run on the main thread at the event loop's next turn; callable from any thread,
// also from the main thread itself (it never runs inside the call). Dropped when there is no
// application object.
void post(std::function<void()> work);

// The same, but dropped when `owner` (a main-thread object, alive at the call) is destroyed before it
// runs.
void post(QObject* owner, std::function<void()> work);

bool isCurrent();

} // namespace quillvoce::MainThread
