#pragma once

#include "app/models/ModelCatalog.h"
#include "app/models/WhisperModel.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace quillvoce::test {

// Small stand-ins for the three model files: distinct pseudo-random contents per model, and a catalogue
// that proves them (sizes and digests computed here with Qt's own hashing, independently of the
// program's digest). Each keeps its model's real digest algorithm, so `small` is checked with SHA-1.
class TestModels {
  public:
    static qsizetype sizeOf(WhisperModel model) { return 150'000 + 50'000 * static_cast<qsizetype>(model); }

    static QByteArray contents(WhisperModel model) {
        QByteArray bytes(sizeOf(model), Qt::Uninitialized);
        quint32 state = 0x9e3779b9u ^ (static_cast<quint32>(model) + 1) * 0x85ebca6bu;
        for (char& byte : bytes) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<char>(state >> 24);
        }
        return bytes;
    }

    static QString hexDigest(DigestAlgorithm algorithm, const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm == DigestAlgorithm::sha1
                                                                       ? QCryptographicHash::Sha1
                                                                       : QCryptographicHash::Sha256)
                                       .toHex());
    }

    static ModelCatalog catalog() {
        ModelCatalog result = ModelCatalog::standard();
        for (const WhisperModel model : allCases<WhisperModel>()) {
            const QByteArray bytes = contents(model);
            const DigestAlgorithm algorithm = digestAlgorithm(model);
            result = result.replacing(model, {bytes.size(), algorithm, hexDigest(algorithm, bytes)});
        }
        return result;
    }

    static QString fileNameOf(WhisperModel model) { return QString::fromUtf8(fileName(model)); }

    static bool write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    // The genuine test file of `model` in `directory` under `name` (its model file name by default).
    static bool install(const QString& directory, WhisperModel model, const QString& name = {}) {
        return write(QDir(directory).filePath(name.isEmpty() ? fileNameOf(model) : name), contents(model));
    }
};

} // namespace quillvoce::test
