#pragma once

#include "app/runtime/Error.h"

#include <QString>
#include <optional>

namespace quillvoce {

// The update service's own failures of a transfer; the others carry the platform's text.
enum class UpdateError { badServerResponse = 1, insecureAddress };

template <> struct ErrorDomainOf<UpdateError> { static constexpr ErrorDomain value = ErrorDomain::updates; };

QString description(UpdateError error);

// badServerResponse naming the status the server answered, when it answered one.
Error badServerResponse(std::optional<int> status);

} // namespace quillvoce
