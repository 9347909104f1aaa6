#pragma once

#include <QObject>
#include <QPointer>
#include <utility>

namespace quillvoce {

// Wraps a callback installed into another object so that it holds its owner weakly: once the owner is
// destroyed the callback does nothing. Call it on the owner's thread (QPointer is not thread-safe).
template <class Callback> auto weakCallback(QObject* owner, Callback callback) {
    return [owner = QPointer<QObject>(owner), callback = std::move(callback)](auto&&... args) {
        if (owner) {
            callback(std::forward<decltype(args)>(args)...);
        }
    };
}

// The same for a callback that answers: once the owner is gone it answers `fallback`.
template <class Callback, class Answer>
auto weakCallback(QObject* owner, Callback callback, Answer fallback) {
    return [owner = QPointer<QObject>(owner), callback = std::move(callback),
            fallback = std::move(fallback)](auto&&... args) -> Answer {
        if (!owner) {
            return fallback;
        }
        return callback(std::forward<decltype(args)>(args)...);
    };
}

} // namespace quillvoce
