#pragma once

#include "app/runtime/Error.h"

#include <QString>
#include <optional>

namespace quillvoce {

// The update service's own failures of a transfer; the others carry the platform's text.
// `packageMismatch`: the downloaded package is not the one the signed manifest describes.
enum class UpdateError { badServerResponse = 1, insecureAddress, packageMismatch };

template <> struct ErrorDomainOf<UpdateError> { static constexpr ErrorDomain value = ErrorDomain::updates; };

QString description(UpdateError error);

// badServerResponse naming the status the server answered, when it answered one.
Error badServerResponse(std::optional<int> status);

} // namespace quillvoce
