#include "PrivateBus.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDBusConnection>
#include <QQuickWindow>
#include <gtest/gtest.h>

// The shell's windows and menus exist without a screen to show them on: the off-screen platform has one
// screen of its own. Its session bus is one of the tests' own, where a tray host watches, as on a desktop
// whose tray draws icons by their names.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    quillvoce::test::PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    if (!QDBusConnection::sessionBus().registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        return 1;
    }
    return RUN_ALL_TESTS();
}
