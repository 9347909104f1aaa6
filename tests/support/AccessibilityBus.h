#pragma once

#include <QProcess>
#include <QStringList>

namespace quillvoce::test {

// Switches the test desktop's accessibility bus on or off, as the desktop's settings do; true when the
// bus took it.
inline bool setAccessibilityBus(bool on) {
    return QProcess::execute(
               QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--dest=org.a11y.Bus"),
                QStringLiteral("--print-reply"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
                on ? QStringLiteral("variant:boolean:true") : QStringLiteral("variant:boolean:false")}) == 0;
}

} // namespace quillvoce::test
