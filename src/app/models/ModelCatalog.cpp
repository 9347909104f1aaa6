/*
 * Holds one size-and-digest check per model and decides whether a file on disk satisfies it. The
 * cheap size test comes first and spares hashing a file that cannot match; verify() then computes
 * the digest and leaves the final decision to verifyWritten(), which callers with a ready digest
 * use directly.
 */
#include "app/models/ModelCatalog.h"

#include "app/models/FileDigest.h"
#include "app/models/ModelStoreError.h"

#include <QFile>
#include <sys/stat.h>

namespace quillvoce {

namespace {

// The enumerator's value is the index into checks_, whose operator[] does not check the range; a
// new model needs a larger array there.
std::size_t indexOf(WhisperModel model) {
    return static_cast<std::size_t>(model);
}

} // namespace

ModelCatalog ModelCatalog::standard() {
    ModelCatalog catalog;
    for (const WhisperModel model : allCases<WhisperModel>()) {
        const std::string_view digest = expectedDigest(model);
        catalog.checks_[indexOf(model)] = {
            expectedSize(model), digestAlgorithm(model),
            QString::fromLatin1(digest.data(), static_cast<qsizetype>(digest.size()))};
    }
    return catalog;
}

ModelCatalog ModelCatalog::replacing(WhisperModel model, ModelFileCheck check) const {
    // Works on a copy, so this catalogue and references obtained from check() stay as they were.
    ModelCatalog catalog = *this;
    catalog.checks_[indexOf(model)] = std::move(check);
    return catalog;
}

const ModelFileCheck& ModelCatalog::check(WhisperModel model) const {
    return checks_[indexOf(model)];
}

bool ModelCatalog::hasExpectedSize(WhisperModel model, const QString& path) const {
    struct stat info {};
    // lstat looks at a link itself, so S_ISREG rejects it even when its target would fit. A
    // missing file also answers false.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size == check(model).expectedSize;
}

Result<void> ModelCatalog::verify(WhisperModel model, const QString& path,
                                  const CancellationToken& token) const {
    if (!hasExpectedSize(model, path)) {
        return ModelStoreError::invalidDownload;
    }
    const Result<QString> digest = FileDigest::compute(check(model).algorithm, path, token);
    if (!digest.hasValue()) {
        return digest.failure<void>();
    }
    return verifyWritten(model, path, digest.value());
}

Result<void> ModelCatalog::verifyWritten(WhisperModel model, const QString& path,
                                         const QString& digest) const {
    // The size is looked up again because verify() may have spent a long time hashing since its
    // own test.
    if (!hasExpectedSize(model, path) || digest != check(model).expectedDigest) {
        return ModelStoreError::invalidDownload;
    }
    return {};
}

} // namespace quillvoce
