#pragma once

#include "platform/AccessibilityTrust.h"

namespace quillvoce::atspi {

// Quillvoce can see other applications' fields only while the session's accessibility bus is switched on:
// applications publish their user interface there only then. Asks the session bus each time (it answers
// within a second), so that switching it on takes effect at once.
class AtspiTrust final : public AccessibilityTrust {
  public:
    bool isTrusted() override;
};

} // namespace quillvoce::atspi
