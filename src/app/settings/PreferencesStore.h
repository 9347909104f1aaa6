#pragma once

#include "app/settings/DefaultsDatabase.h"
#include "app/settings/DictationKey.h"
#include "app/settings/FnMode.h"
#include "app/settings/RecognitionLanguage.h"
#include "core/OverlaySide.h"
#include "core/WritingStyle.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace quillvoce {

// The user's settings. Loaded once from the defaults database (loading never writes); every assignment
// is written at once, also when the value is unchanged, and nothing is ever removed. A change of value
// emits the property's signal.
//
// C++ reads and assigns the typed values; QML binds to the properties, where the enumerations appear as
// their raw-value texts (a text that is no raw value is ignored). Main thread only.
class PreferencesStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString recognitionLanguage READ recognitionLanguageRawValue WRITE
                   setRecognitionLanguageRawValue NOTIFY recognitionLanguageChanged)
    Q_PROPERTY(QString side READ sideRawValue WRITE setSideRawValue NOTIFY sideChanged)
    Q_PROPERTY(bool fnEnabled READ fnEnabled WRITE setFnEnabled NOTIFY fnEnabledChanged)
    Q_PROPERTY(QString fnMode READ fnModeRawValue WRITE setFnModeRawValue NOTIFY fnModeChanged)
    Q_PROPERTY(QString dictationKey READ dictationKeyRawValue WRITE setDictationKeyRawValue NOTIFY
                   dictationKeyChanged)
    Q_PROPERTY(QStringList dictionary READ dictionary WRITE setDictionary NOTIFY dictionaryChanged)
    Q_PROPERTY(QString style READ styleRawValue WRITE setStyleRawValue NOTIFY styleChanged)
    Q_PROPERTY(bool onboardingDone READ onboardingDone WRITE setOnboardingDone NOTIFY onboardingDoneChanged)
    Q_PROPERTY(bool keepRecentDictations READ keepRecentDictations WRITE setKeepRecentDictations NOTIFY
                   keepRecentDictationsChanged)

  public:
    explicit PreferencesStore(DefaultsDatabase& defaults, QObject* parent = nullptr);

    // The one store of the application, on the standard defaults database.
    static PreferencesStore& shared();

    RecognitionLanguage recognitionLanguage() const { return recognitionLanguage_; }
    void setRecognitionLanguage(RecognitionLanguage language);
    OverlaySide side() const { return side_; }
    void setSide(OverlaySide side);
    bool fnEnabled() const { return fnEnabled_; }
    void setFnEnabled(bool enabled);
    FnMode fnMode() const { return fnMode_; }
    void setFnMode(FnMode mode);
    DictationKey dictationKey() const { return dictationKey_; }
    void setDictationKey(DictationKey key);
    const QStringList& dictionary() const { return dictionary_; }
    void setDictionary(const QStringList& words);
    WritingStyle style() const { return style_; }
    void setStyle(WritingStyle style);
    bool onboardingDone() const { return onboardingDone_; }
    void setOnboardingDone(bool done);
    bool keepRecentDictations() const { return keepRecentDictations_; }
    void setKeepRecentDictations(bool keep);

    QString recognitionLanguageRawValue() const;
    void setRecognitionLanguageRawValue(const QString& rawValue);
    QString sideRawValue() const;
    void setSideRawValue(const QString& rawValue);
    QString fnModeRawValue() const;
    void setFnModeRawValue(const QString& rawValue);
    QString dictationKeyRawValue() const;
    void setDictationKeyRawValue(const QString& rawValue);
    QString styleRawValue() const;
    void setStyleRawValue(const QString& rawValue);

  signals:
    void recognitionLanguageChanged();
    void sideChanged();
    void fnEnabledChanged();
    void fnModeChanged();
    void dictationKeyChanged();
    void dictionaryChanged();
    void styleChanged();
    void onboardingDoneChanged();
    void keepRecentDictationsChanged();

  private:
    template <class T>
    void assign(T& member, const T& value, const QString& key, const QJsonValue& stored,
                void (PreferencesStore::*notify)());

    DefaultsDatabase& defaults_;
    RecognitionLanguage recognitionLanguage_;
    OverlaySide side_;
    bool fnEnabled_;
    FnMode fnMode_;
    DictationKey dictationKey_;
    QStringList dictionary_;
    WritingStyle style_;
    bool onboardingDone_;
    bool keepRecentDictations_;
};

} // namespace quillvoce
