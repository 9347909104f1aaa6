#pragma once

#include <functional>
#include <memory>
#include <stop_token>

namespace quillvoce {

// Keeps a cancellation callback registered for as long as it lives. Destroying it unregisters the
// callback and, when the callback is running on another thread at that moment, waits for it to end.
using CancellationRegistration = std::unique_ptr<std::stop_callback<std::function<void()>>>;

// The receiving end of a CancellationSource, handed to the work that may be cancelled. Thread-safe.
// A default token is never cancelled.
class CancellationToken {
  public:
    CancellationToken() = default;

    bool isCancelled() const { return token_.stop_requested(); }

    // `callback` runs once: inside CancellationSource::cancel() on the cancelling thread, or at once, inside
    // this call, when cancellation was already requested. It should only ask the work to stop (terminate a
    // process, abort a transfer, post to the main thread), never finish the work itself.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> callback) const {
        return std::make_unique<std::stop_callback<std::function<void()>>>(token_, std::move(callback));
    }

  private:
    friend class CancellationSource;
    explicit CancellationToken(std::stop_token token) : token_(std::move(token)) {}

    std::stop_token token_;
};

} // namespace quillvoce
