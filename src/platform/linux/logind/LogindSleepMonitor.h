#pragma once

#include "platform/SleepMonitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace quillvoce {

// Sleep notifications from systemd-logind on the system bus. A "delay" inhibitor is held only while
// asked, so the machine waits for a running recording to stop. Without a system bus or logind
// (containers, CI) it is silently absent.
class LogindSleepMonitor : public QObject, public SleepMonitor {
    Q_OBJECT

  public:
    explicit LogindSleepMonitor(QDBusConnection bus = QDBusConnection::systemBus(),
                                QObject* parent = nullptr);

    void holdSleep() override;
    void releaseSleep() override;

    bool isHolding() const { return inhibitor_.isValid(); }

  private slots:
    void prepareForSleep(bool start);

  private:
    QDBusConnection bus_;
    bool wanted_ = false;
    QDBusUnixFileDescriptor inhibitor_;
};

} // namespace quillvoce
