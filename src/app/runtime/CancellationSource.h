#pragma once

#include "app/runtime/CancellationToken.h"

#include <stop_token>

namespace quillvoce {

// Requests cancellation of work that holds one of its tokens. Thread-safe; copies share one state.
class CancellationSource {
  public:
    CancellationToken token() const { return CancellationToken(source_.get_token()); }

    // Runs the registered callbacks once, on this thread; later calls do nothing.
    void cancel() { source_.request_stop(); }

    bool isCancelled() const { return source_.stop_requested(); }

  private:
    std::stop_source source_;
};

} // namespace quillvoce
