#pragma once

#include "app/audio/MicrophoneVolume.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace quillvoce {

class AccessibilityTrust;
class DefaultsDatabase;
class InputVolume;

// What the settings window shows that no service keeps: the permissions and the microphone's volume as
// last read (polled every second while the window is open), the slider's unsaved level, and what the
// user has half typed. The shell keeps one for the life of the program, so that all of it is still there
// when the window is shown again. Main thread only.
class SetupLiveState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasInputVolume READ hasInputVolume NOTIFY volumeChanged)
    Q_PROPERTY(double inputLevel READ inputLevel NOTIFY volumeChanged)
    // The slider's level not yet saved; null when there is none.
    Q_PROPERTY(QVariant draftLevel READ draftLevelValue NOTIFY volumeChanged)
    // The draft level, or the microphone's own.
    Q_PROPERTY(double shownLevel READ shownLevel NOTIFY volumeChanged)
    // Empty when there is none.
    Q_PROPERTY(QString volumeMessage READ volumeMessageText NOTIFY volumeChanged)
    Q_PROPERTY(bool hasUnsavedVolume READ hasUnsavedVolume NOTIFY volumeChanged)
    Q_PROPERTY(int micStatus READ micStatus NOTIFY micStatusChanged)
    Q_PROPERTY(bool axTrusted READ axTrusted NOTIFY axTrustedChanged)
    Q_PROPERTY(bool fnConflict READ fnConflict NOTIFY fnConflictChanged)
    // The keys reach Quillvoce only through the desktop's bindings of its commands (a Wayland session
    // whose keyboards it cannot read).
    Q_PROPERTY(bool keysThroughBindings READ keysThroughBindings NOTIFY keysThroughBindingsChanged)
    Q_PROPERTY(QString testText READ testText WRITE setTestText NOTIFY testTextChanged)
    Q_PROPERTY(QString newWord READ newWord WRITE setNewWord NOTIFY newWordChanged)
    Q_PROPERTY(bool addingWord READ addingWord WRITE setAddingWord NOTIFY addingWordChanged)

  public:
    // The microphone's authorization, in the values the settings window speaks of. Here it is authorized
    // exactly when the sound server is reachable and offers a default input.
    enum MicrophoneStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };
    Q_ENUM(MicrophoneStatus)

    static inline const QString savedMessage =
        QStringLiteral("Saved. Quillvoce applies this level before each recording with this microphone.");
    static inline const QString refusedMessage =
        QStringLiteral("The microphone did not accept the volume change.");

    // Reads the initial values.
    SetupLiveState(std::shared_ptr<InputVolume> volume, AccessibilityTrust& trust, DefaultsDatabase& defaults,
                   QObject* parent = nullptr);

    // Answers whether the keys reach Quillvoce only through the desktop's bindings; none answers false.
    std::function<bool()> keysOnlyThroughBindings;

    // One tick of the window's polling: the volume, both permissions, the dictation key's conflict and
    // the way the keys come.
    Q_INVOKABLE void refresh();
    // Brings the microphone's volume up to date; a different microphone drops the draft and the message.
    Q_INVOKABLE void refreshInputVolume();
    // Whether the session lets Quillvoce reach other applications, read again (also when it is activated).
    Q_INVOKABLE void refreshTrust();
    // The slider was moved: a draft level, and no message of an earlier save.
    Q_INVOKABLE void moveSlider(double level);
    // Sets and remembers the shown level for the current microphone.
    Q_INVOKABLE void saveVolume();
    // Asks the session for access to other applications (switches the accessibility bus on); answers
    // whether it was granted.
    Q_INVOKABLE bool requestAccessibility();
    // Appends a test dictation's text to the test area, after a single space when it holds something.
    Q_INVOKABLE void appendTestText(const QString& text);

    const std::optional<MicrophoneVolume>& inputVolume() const { return inputVolume_; }
    const std::optional<double>& draftLevel() const { return draftLevel_; }
    const std::optional<QString>& volumeMessage() const { return volumeMessage_; }
    bool hasUnsavedVolume() const;
    bool hasInputVolume() const { return inputVolume_.has_value(); }
    double inputLevel() const { return inputVolume_ ? inputVolume_->level() : 0.0; }
    double shownLevel() const { return draftLevel_.value_or(inputLevel()); }
    int micStatus() const { return micStatus_; }
    bool axTrusted() const { return axTrusted_; }
    bool fnConflict() const { return fnConflict_; }
    bool keysThroughBindings() const { return keysThroughBindings_; }
    const QString& testText() const { return testText_; }
    void setTestText(const QString& text);
    const QString& newWord() const { return newWord_; }
    void setNewWord(const QString& text);
    bool addingWord() const { return addingWord_; }
    void setAddingWord(bool adding);

  signals:
    void volumeChanged();
    void micStatusChanged();
    void axTrustedChanged();
    void fnConflictChanged();
    void keysThroughBindingsChanged();
    void testTextChanged();
    void newWordChanged();
    void addingWordChanged();
    // Every tick, after the values were read: for what the window derives from the desktop's state.
    void refreshed();

  private:
    QVariant draftLevelValue() const { return draftLevel_ ? QVariant(*draftLevel_) : QVariant(); }
    QString volumeMessageText() const { return volumeMessage_.value_or(QString()); }
    int presentMicStatus() const;
    static bool presentFnConflict();
    void setMicStatus(int status);
    void setAxTrusted(bool trusted);
    void setFnConflict(bool conflict);

    std::shared_ptr<InputVolume> volume_;
    AccessibilityTrust& trust_;
    DefaultsDatabase& defaults_;
    std::optional<MicrophoneVolume> inputVolume_;
    std::optional<double> draftLevel_;
    std::optional<QString> volumeMessage_;
    int micStatus_;
    bool axTrusted_;
    bool fnConflict_;
    bool keysThroughBindings_ = false;
    QString testText_;
    QString newWord_;
    bool addingWord_ = false;
};

} // namespace quillvoce
