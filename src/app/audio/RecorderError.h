#pragma once

#include "app/runtime/Error.h"

#include <QString>

namespace quillvoce {

// The failures of starting a recording. The file writer's own failures come as system errors.
enum class RecorderError { noInput = 1, converter };

template <> struct ErrorDomainOf<RecorderError> {
    static constexpr ErrorDomain value = ErrorDomain::recorder;
};

QString description(RecorderError error);

} // namespace quillvoce
