// The defaults file as any program or editor might leave it: loading it, every typed read of every key it
// holds, and the preferences loaded from it must hold up; a file that is no JSON object is moved aside and
// the settings start empty.
#include "FuzzCheck.h"
#include "ScratchFile.h"
#include "app/settings/DefaultsDatabase.h"
#include "app/settings/PreferencesStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>
#include <filesystem>

using namespace quillvoce;

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A corrupt file's move aside says so on stderr, which would drown the fuzzer's own lines.
    static const bool silenced = (qInstallMessageHandler(quiet), true);
    static const fuzz::ScratchFile file("defaults.json");
    (void)silenced;
    file.write(data, size);

    DefaultsDatabase defaults(QString::fromStdString(file.path().string()));
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    fuzz::require(std::filesystem::exists(file.path()) == document.isObject(),
                  "the file stays exactly when it is a JSON object");
    const QJsonObject stored = document.object();
    QStringList keys = stored.keys();
    keys << QStringLiteral("dictionary") << QString();
    for (const QString& key : keys) {
        fuzz::require(defaults.objectForKey(key) ==
                          (stored.contains(key) ? std::optional(stored.value(key)) : std::nullopt),
                      "every value is read as stored");
        defaults.stringForKey(key);
        defaults.boolForKey(key);
        defaults.stringArrayForKey(key);
        defaults.dictionaryOfNumbers(key);
        defaults.dictionaryOfNumberLists(key);
    }
    const PreferencesStore preferences(defaults);
    preferences.recognitionLanguageRawValue();
    preferences.sideRawValue();
    preferences.fnModeRawValue();
    preferences.dictationKeyRawValue();
    preferences.styleRawValue();
    return 0;
}
