#pragma once

#include "app/dictation/TextInsertion.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Clipboard.h"
#include "platform/SystemBeep.h"

namespace quillvoce {

// Stand-ins used by the program until the paste into other applications exists: the transcript is left
// on the clipboard. Nothing here pretends to paste.

class ClipboardOnlyInsertion final : public TextInsertion {
  public:
    explicit ClipboardOnlyInsertion(Clipboard& clipboard) : clipboard_(clipboard) {}

    std::optional<InsertionTarget> captureTarget() override { return std::nullopt; }
    QCoro::Task<Result> insert(QString text, CancellationToken token) override;

  private:
    Clipboard& clipboard_;
};

// Nothing is pasted into other applications yet, so no permission to do so is needed.
class NothingToTrust final : public AccessibilityTrust {
  public:
    bool isTrusted() override { return true; }
};

// The terminal's bell on standard error.
class TerminalBell final : public SystemBeep {
  public:
    void beep() override;
};

} // namespace quillvoce
