/*
 * Passes on the session's switch, so a query that fails counts as not trusted.
 */
#include "platform/linux/atspi/AtspiTrust.h"

#include "platform/linux/atspi/AtspiBus.h"

namespace quillvoce::atspi {

bool AtspiTrust::isTrusted() {
    return AtspiBus::isEnabled();
}

} // namespace quillvoce::atspi
