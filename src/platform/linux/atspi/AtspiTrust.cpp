#include "platform/linux/atspi/AtspiTrust.h"

#include "platform/linux/atspi/AtspiBus.h"

namespace quillvoce::atspi {

bool AtspiTrust::isTrusted() {
    return AtspiBus::isEnabled();
}

bool AtspiTrust::requestTrust() {
    AtspiBus::setEnabled(true);
    return AtspiBus::isEnabled();
}

} // namespace quillvoce::atspi
