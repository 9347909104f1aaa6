/*
 * Holds the user's settings in typed members, filled from the defaults database when the store is
 * built and answered from memory afterwards, so a later change of the file by another process does
 * not show here. Every typed setter goes through assign, which updates the member, writes the
 * value and then signals. The text setters turn a raw value into an enumerator and call the typed
 * setter, so both paths end in the same write.
 */
#include "app/settings/PreferencesStore.h"

#include "app/runtime/CoreBridge.h"

#include <QJsonArray>

namespace quillvoce {

namespace {

// These texts are the keys in the file: changing one leaves the saved value unread, and the
// setting falls back to its default.
const QString recognitionLanguageKey = QStringLiteral("whisperRecognitionLanguage");
const QString sideKey = QStringLiteral("overlaySide");
const QString fnEnabledKey = QStringLiteral("fnEnabled");
const QString fnModeKey = QStringLiteral("fnMode");
const QString dictationKeyKey = QStringLiteral("dictationKey");
const QString dictionaryKey = QStringLiteral("personalDictionary");
const QString styleKey = QStringLiteral("writingStyle");
const QString onboardingDoneKey = QStringLiteral("onboardingDone");
const QString keepRecentDictationsKey = QStringLiteral("keepRecentDictations");

// A missing key, a value that is not text and a text that is no raw value all end in the fallback:
// the number 1 under "fnMode" loads as hold.
template <class E> E loadEnum(const DefaultsDatabase& defaults, const QString& key, E fallback) {
    const std::optional<QString> text = defaults.stringForKey(key);
    return text ? CoreBridge::fromRawText<E>(*text).value_or(fallback) : fallback;
}

// For the settings that are on until the user turns them off.
bool loadBool(const DefaultsDatabase& defaults, const QString& key, bool fallback) {
    // boolForKey would answer false for a missing key, so the stored value is looked at itself. A
    // text such as "false" is no boolean and gives the fallback too.
    const std::optional<QJsonValue> value = defaults.objectForKey(key);
    return value && value->isBool() ? value->toBool() : fallback;
}

} // namespace

// Keeps a reference to the database, which must outlive the store. One element that is not text
// empties the whole dictionary, and onboardingDone takes boolForKey because missing has to mean
// false.
PreferencesStore::PreferencesStore(DefaultsDatabase& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults),
      recognitionLanguage_(loadEnum(defaults, recognitionLanguageKey, RecognitionLanguage::automatic)),
      side_(loadEnum(defaults, sideKey, OverlaySide::right)),
      fnEnabled_(loadBool(defaults, fnEnabledKey, true)),
      fnMode_(loadEnum(defaults, fnModeKey, FnMode::hold)),
      dictationKey_(loadEnum(defaults, dictationKeyKey, DictationKey::rightControl)),
      dictionary_(defaults.stringArrayForKey(dictionaryKey).value_or(QStringList{})),
      style_(loadEnum(defaults, styleKey, WritingStyle::formal)),
      onboardingDone_(defaults.boolForKey(onboardingDoneKey)),
      keepRecentDictations_(loadBool(defaults, keepRecentDictationsKey, true)) {}

PreferencesStore& PreferencesStore::shared() {
    static PreferencesStore store(DefaultsDatabase::standard());
    return store;
}

template <class T>
void PreferencesStore::assign(T& member, const T& value, const QString& key, const QJsonValue& stored,
                              void (PreferencesStore::*notify)()) {
    // Compared before the assignment, after which the two are always equal.
    const bool differs = member != value;
    member = value;
    // The result is not looked at: when the write fails, the new value still holds in memory and
    // is still signalled. The database's own signal fires in here, with the member already
    // updated.
    defaults_.setValue(key, stored);
    // Signalling last lets a slot read the new value, and staying silent on an equal one keeps
    // two-way bindings from looping.
    if (differs) {
        (this->*notify)();
    }
}

void PreferencesStore::setRecognitionLanguage(RecognitionLanguage language) {
    // The raw text is stored, not the enumerator's number, so reordering the enumeration leaves
    // saved files valid.
    assign(recognitionLanguage_, language, recognitionLanguageKey, CoreBridge::rawText(language),
           &PreferencesStore::recognitionLanguageChanged);
}

void PreferencesStore::setSide(OverlaySide side) {
    assign(side_, side, sideKey, CoreBridge::rawText(side), &PreferencesStore::sideChanged);
}

void PreferencesStore::setFnEnabled(bool enabled) {
    assign(fnEnabled_, enabled, fnEnabledKey, enabled, &PreferencesStore::fnEnabledChanged);
}

void PreferencesStore::setFnMode(FnMode mode) {
    assign(fnMode_, mode, fnModeKey, CoreBridge::rawText(mode), &PreferencesStore::fnModeChanged);
}

void PreferencesStore::setDictationKey(DictationKey key) {
    assign(dictationKey_, key, dictationKeyKey, CoreBridge::rawText(key),
           &PreferencesStore::dictationKeyChanged);
}

void PreferencesStore::setDictionary(const QStringList& words) {
    // An empty list is stored as an empty array, and the key stays.
    assign(dictionary_, words, dictionaryKey, QJsonArray::fromStringList(words),
           &PreferencesStore::dictionaryChanged);
}

void PreferencesStore::setStyle(WritingStyle style) {
    assign(style_, style, styleKey, CoreBridge::rawText(style), &PreferencesStore::styleChanged);
}

void PreferencesStore::setOnboardingDone(bool done) {
    assign(onboardingDone_, done, onboardingDoneKey, done, &PreferencesStore::onboardingDoneChanged);
}

void PreferencesStore::setKeepRecentDictations(bool keep) {
    assign(keepRecentDictations_, keep, keepRecentDictationsKey, keep,
           &PreferencesStore::keepRecentDictationsChanged);
}

QString PreferencesStore::recognitionLanguageRawValue() const {
    return CoreBridge::rawText(recognitionLanguage_);
}

void PreferencesStore::setRecognitionLanguageRawValue(const QString& rawValue) {
    // "de" selects german; an unknown text changes neither member nor file and emits nothing.
    if (auto language = CoreBridge::fromRawText<RecognitionLanguage>(rawValue)) {
        setRecognitionLanguage(*language);
    }
}

QString PreferencesStore::sideRawValue() const {
    return CoreBridge::rawText(side_);
}

void PreferencesStore::setSideRawValue(const QString& rawValue) {
    if (auto side = CoreBridge::fromRawText<OverlaySide>(rawValue)) {
        setSide(*side);
    }
}

QString PreferencesStore::fnModeRawValue() const {
    return CoreBridge::rawText(fnMode_);
}

void PreferencesStore::setFnModeRawValue(const QString& rawValue) {
    if (auto mode = CoreBridge::fromRawText<FnMode>(rawValue)) {
        setFnMode(*mode);
    }
}

QString PreferencesStore::dictationKeyRawValue() const {
    return CoreBridge::rawText(dictationKey_);
}

void PreferencesStore::setDictationKeyRawValue(const QString& rawValue) {
    if (auto key = CoreBridge::fromRawText<DictationKey>(rawValue)) {
        setDictationKey(*key);
    }
}

QString PreferencesStore::styleRawValue() const {
    return CoreBridge::rawText(style_);
}

void PreferencesStore::setStyleRawValue(const QString& rawValue) {
    if (auto style = CoreBridge::fromRawText<WritingStyle>(rawValue)) {
        setStyle(*style);
    }
}

} // namespace quillvoce
