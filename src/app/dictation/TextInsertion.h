#pragma once

#include "app/dictation/InsertionTarget.h"
#include "app/runtime/CancellationToken.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace quillvoce {

// Finds where a dictation's text goes and delivers it there.
class TextInsertion {
  public:
    // `keysRefused`: the user has not let Quillvoce send keystrokes (where the desktop asks them).
    enum class Outcome { inserted, pasted, failed, secureInput, keysRefused };

    struct Result {
        Outcome outcome;
        // The destination's name; the product's own name when no destination was found.
        QString appName;
    };

    virtual ~TextInsertion() = default;

    virtual std::optional<InsertionTarget> captureTarget() = 0;
    // Never fails: every problem is an outcome. The token is cancelled when the caller goes away: after
    // each of its waits the insertion checks it first and then touches nothing of its own any more.
    virtual QCoro::Task<Result> insert(QString text, CancellationToken token) = 0;
};

} // namespace quillvoce
