#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace quillvoce {

// The running instance's door on the session bus: compositor key bindings and scripts toggle and cancel
// dictations through it where global key listening is not allowed, read the last transcript where no
// paste can reach it, and a second start hands over to the first through it.
//
// A method that starts or stops a dictation answers the refusal's sentence exactly as the user reads
// it (a missing prerequisite's sentence, or that Quillvoce is busy), and an empty text when it was done.
//
// Published on the session bus, it outlives the bus: when the bus goes away (its daemon crashed or was
// restarted) it connects again as soon as a bus answers at the session's address and takes its name there.
class RemoteControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.local.quillvoce.Control")

  public:
    static inline const QString serviceName = QStringLiteral("com.local.quillvoce");
    static inline const QString objectPath = QStringLiteral("/com/local/quillvoce");
    static inline const QString interfaceName = QStringLiteral("com.local.quillvoce.Control");

    // Each answers the refusal, empty when done. Start and Stop are the hold gesture's press and release,
    // for compositors that bind a key's press and release apart.
    std::function<QString()> onToggle;
    std::function<QString()> onCancel;
    std::function<QString()> onStart;
    std::function<QString()> onStop;
    // Pastes the last transcript again into the focused field.
    std::function<QString()> onPasteLast;
    std::function<void()> onActivate;
    // The phase's raw name ("idle", "recording", ...).
    std::function<QString()> phase;
    // The last ordinary dictation's outcome, empty when there is none.
    std::function<QString()> lastOutcome;
    // The last transcript, empty when there is none.
    std::function<QString()> lastTranscript;

    enum class Publication {
        published,
        // Another process holds the name: an instance already runs.
        nameTaken,
        // No session bus, or it refused this object or name.
        unavailable,
    };

    explicit RemoteControl(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~RemoteControl() override;

    // Takes the well-known name.
    Publication publish();

  public slots:
    Q_SCRIPTABLE QString Toggle();
    Q_SCRIPTABLE QString Cancel();
    Q_SCRIPTABLE QString Start();
    Q_SCRIPTABLE QString Stop();
    Q_SCRIPTABLE QString PasteLast();
    Q_SCRIPTABLE void Activate();
    Q_SCRIPTABLE QString Phase();
    Q_SCRIPTABLE QString LastOutcome();
    Q_SCRIPTABLE QString LastTranscript();

  private:
    void reconnect();

    QDBusConnection bus_;
    bool published_ = false;
    // Only the session bus is looked for again: a connection handed in stays the one it is.
    bool followsSessionBus_ = false;
    QTimer busCheck_;
    int reconnections_ = 0;
};

} // namespace quillvoce
