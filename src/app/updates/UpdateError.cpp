/*
 * Turns update failures into the sentences shown to the user, adding the HTTP status where the
 * caller has one.
 */
#include "app/updates/UpdateError.h"

namespace quillvoce {

QString description(UpdateError error) {
    switch (error) {
    case UpdateError::badServerResponse:
        return QStringLiteral("The server did not send the file.");
    case UpdateError::insecureAddress:
        return QStringLiteral("Updates are only downloaded over HTTPS.");
    case UpdateError::packageMismatch:
        return QStringLiteral(
            "The download did not match the published file. Nothing was installed. Try again later.");
    }
    // Reached only by a value outside the enumeration; without a default label the compiler can
    // warn about an enumerator that has no case.
    return {};
}

Error badServerResponse(std::optional<int> status) {
    if (!status) {
        return UpdateError::badServerResponse;
    }
    return Error(ErrorDomain::updates, static_cast<int>(UpdateError::badServerResponse),
                 QStringLiteral("The server did not send the file (HTTP %1).").arg(*status));
}

} // namespace quillvoce
