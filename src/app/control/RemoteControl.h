#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

namespace quillvoce {

// The running instance's door on the session bus: compositor key bindings and scripts toggle and cancel
// dictations through it where global key listening is not allowed, and a second start hands over to
// the first through it.
class RemoteControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.local.quillvoce.Control")

  public:
    static inline const QString serviceName = QStringLiteral("com.local.quillvoce");
    static inline const QString objectPath = QStringLiteral("/com/local/quillvoce");
    static inline const QString interfaceName = QStringLiteral("com.local.quillvoce.Control");

    std::function<void()> onToggle;
    std::function<void()> onCancel;
    // The hold gesture's start and end, for compositors that bind a key's press and release apart. Each
    // answers why it was refused, empty when accepted.
    std::function<QString()> onStart;
    std::function<QString()> onStop;
    std::function<void()> onActivate;
    // The phase's raw name ("idle", "recording", ...).
    std::function<QString()> phase;
    // The last ordinary dictation's outcome, empty when there is none.
    std::function<QString()> lastOutcome;

    explicit RemoteControl(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~RemoteControl() override;

    // Takes the well-known name. False when another instance holds it (or there is no session bus).
    bool publish();

  public slots:
    Q_SCRIPTABLE void Toggle();
    Q_SCRIPTABLE void Cancel();
    Q_SCRIPTABLE QString Start();
    Q_SCRIPTABLE QString Stop();
    Q_SCRIPTABLE void Activate();
    Q_SCRIPTABLE QString Phase();
    Q_SCRIPTABLE QString LastOutcome();

  private:
    QDBusConnection bus_;
    bool published_ = false;
};

} // namespace quillvoce
