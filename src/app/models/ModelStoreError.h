#pragma once

#include "app/runtime/Error.h"

#include <QString>

namespace quillvoce {

// The failures of the model catalogue, the model store and the model download.
// `linkedFolder`: the models folder is a symbolic link, which the store reads through but never writes or
// deletes through, since it did not make it and cannot tell where it leads.
enum class ModelStoreError { http = 1, missingModel, invalidDownload, linkedFolder };

template <> struct ErrorDomainOf<ModelStoreError> {
    static constexpr ErrorDomain value = ErrorDomain::modelStore;
};

// The sentence shown to the user. `http` names `status`, the code the server answered.
QString description(ModelStoreError error, int status = 0);

// The `http` error for a server that answered `status`.
Error httpError(int status);

} // namespace quillvoce
