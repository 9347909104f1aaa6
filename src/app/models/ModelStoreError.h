#pragma once

#include "app/runtime/Error.h"

#include <QString>

namespace quillvoce {

// The failures of the model catalogue, the model store and the model download.
enum class ModelStoreError { http = 1, missingModel, invalidDownload };

template <> struct ErrorDomainOf<ModelStoreError> {
    static constexpr ErrorDomain value = ErrorDomain::modelStore;
};

// The sentence shown to the user. `http` names `status`, the code the server answered.
QString description(ModelStoreError error, int status = 0);

// The `http` error for a server that answered `status`.
Error httpError(int status);

} // namespace quillvoce
