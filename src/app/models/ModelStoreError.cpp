/*
 * Turns each model failure into the sentence the user reads, and builds the ready-made error for a
 * server's HTTP answer.
 */
#include "app/models/ModelStoreError.h"

namespace quillvoce {

QString description(ModelStoreError error, int status) {
    switch (error) {
    case ModelStoreError::http:
        return QStringLiteral("The model server returned HTTP %1. Please try again.").arg(status);
    case ModelStoreError::missingModel:
        return QStringLiteral("Select or install a speech model in Settings.");
    case ModelStoreError::invalidDownload:
        return QStringLiteral("The model file failed verification. Please download it again.");
    case ModelStoreError::linkedFolder:
        return QStringLiteral("The models folder is a symbolic link, so Quillvoce does not install or remove "
                              "models there. Replace the link with a folder.");
    }
    return {};
}

Error httpError(int status) {
    // The error's code is that of `http`, 1, whatever the server answered; the status itself, say
    // 404, survives only inside the text.
    return Error(ErrorDomain::modelStore, static_cast<int>(ModelStoreError::http),
                 description(ModelStoreError::http, status));
}

} // namespace quillvoce
