#pragma once

#include "TestLoop.h"
#include "app/models/ModelStore.h"

#include <QObject>

namespace quillvoce::test {

// Counts the download tasks of a store that have ended, from the store's creation on: a task can end
// inside install() itself, before any test code runs again.
class DownloadEnds {
  public:
    explicit DownloadEnds(ModelStore& store)
        : connection_(QObject::connect(&store, &ModelStore::downloadEnded, [this] {
              ++count_;
              if (loop_ != nullptr && count_ >= target_) {
                  loop_->quit();
              }
          })) {}
    ~DownloadEnds() { QObject::disconnect(connection_); }
    DownloadEnds(const DownloadEnds&) = delete;
    DownloadEnds& operator=(const DownloadEnds&) = delete;

    int count() const { return count_; }

    // Runs the event loop until `total` tasks have ended in all; false if that never happens.
    bool waitFor(int total) {
        if (count_ >= total) {
            return true;
        }
        TestLoop loop;
        loop_ = &loop;
        target_ = total;
        const bool ended = loop.run();
        loop_ = nullptr;
        return ended;
    }

  private:
    QMetaObject::Connection connection_;
    int count_ = 0;
    int target_ = 0;
    TestLoop* loop_ = nullptr;
};

} // namespace quillvoce::test
