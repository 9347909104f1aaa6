#include "DesktopApps.h"
#include "InstalledProgram.h"
#include "InstalledTrayIcons.h"
#include "ScopedEnvironmentVariable.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// Xfce's panel along the top of the screen with nothing but its status tray, in a GTK theme of the
// test's choosing, with its settings (xfconfd) in a folder of its own.
class XfcePanel {
  public:
    static constexpr int height = 32;

    explicit XfcePanel(const QString& gtkTheme) {
        const QString channel = config_.filePath(QStringLiteral("xfce4/xfconf/xfce-perchannel-xml"));
        QDir().mkpath(channel);
        QFile panel(channel + QStringLiteral("/xfce4-panel.xml"));
        panel.open(QIODevice::WriteOnly);
        panel.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="symbolic-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
)");
        panel.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        environment.insert(QStringLiteral("GTK_THEME"), gtkTheme);
        // A settings daemon that the bus started earlier for another program (a clipboard manager of another
        // test) would answer the panel with the default panel: it goes first.
        if (const auto other = QDBusConnection::sessionBus().interface()->servicePid(settingsName);
            other.isValid() && other.value() > 0) {
            ::kill(static_cast<pid_t>(other.value()), SIGTERM);
            if (!test::eventually([] { return !registered(settingsName); })) {
                ADD_FAILURE() << "another settings daemon stays on the session bus";
            }
        }
        settings_.setProcessEnvironment(environment);
        settings_.start(QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"), {});
        // The panel must find this settings daemon on the bus: started before it owns its name, the
        // panel would have the bus start one with the default panel (an applications menu, no tray).
        if (!test::eventually([] { return registered(settingsName); })) {
            ADD_FAILURE() << "xfconfd did not come onto the session bus";
        }
        panel_.setProcessEnvironment(environment);
        panel_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        panel_.setStandardOutputFile(QProcess::nullDevice());
        panel_.start(QStringLiteral("xfce4-panel"), {});
    }

    // Whether its status tray watches the session bus for items, as it does once it is up.
    static bool trayWatches() { return registered(QStringLiteral("org.kde.StatusNotifierWatcher")); }
    ~XfcePanel() {
        for (QProcess* process : {&panel_, &settings_}) {
            process->kill();
            process->waitForFinished();
        }
        // Gone from the bus too, so that the next panel is not mistaken for this one.
        test::eventually([] { return !registered(settingsName) && !trayWatches(); });
    }

    // The panel's strip of the screen.
    static QImage strip() {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen->grabWindow(0, 0, 0, screen->geometry().width(), height).toImage();
    }

  private:
    static inline const QString settingsName = QStringLiteral("org.xfce.Xfconf");
    static bool registered(const QString& name) {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
    }

    QTemporaryDir config_;
    QProcess settings_;
    QProcess panel_;
};

// The panel's own colour, and the colour of the icon at the panel's left end: the pixel there that
// differs most from the panel's.
struct Drawn {
    QColor panel;
    QColor icon;
};
Drawn read(const QImage& strip) {
    const QColor panel = strip.pixelColor(strip.width() / 2, XfcePanel::height / 2);
    QColor icon = panel;
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < 64 && x < strip.width(); ++x) {
            const QColor pixel = strip.pixelColor(x, y);
            if (std::abs(pixel.lightness() - panel.lightness()) >
                std::abs(icon.lightness() - panel.lightness())) {
                icon = pixel;
            }
        }
    }
    return {panel, icon};
}

TEST(TrayOnAPanel, ThePanelDrawsTheIconInItsOwnColoursLightOnDarkAndDarkOnLight) {
    const test::InstalledTrayIcons icons;
    ASSERT_TRUE(icons.ready());

    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark panel" : "light panel");
        const XfcePanel panel(dark ? QStringLiteral("Adwaita:dark") : QStringLiteral("Adwaita"));
        // As in a desktop session, the panel is up before Quillvoce starts.
        ASSERT_TRUE(test::eventually([] { return XfcePanel::trayWatches(); }));
        const test::InstalledProgram installed(true);
        const test::LaunchedApp program(installed.program(), {});
        // The icon is drawn once the tray has found the program.
        Drawn drawn;
        ASSERT_TRUE(test::eventually([&] {
            drawn = read(XfcePanel::strip());
            return std::abs(drawn.icon.lightness() - drawn.panel.lightness()) > 100;
        })) << "panel "
            << drawn.panel.name().toStdString() << ", icon " << drawn.icon.name().toStdString();
        // Only the tray is on the panel: no other plugin (a default panel's menu) drew that contrast.
        const QImage shown = XfcePanel::strip();
        int elsewhere = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 64; x < shown.width(); ++x) {
                elsewhere += std::abs(shown.pixelColor(x, y).lightness() - drawn.panel.lightness()) > 40;
            }
        }
        ASSERT_EQ(elsewhere, 0) << "the panel shows more than its tray";
        EXPECT_EQ(drawn.icon.lightness() > drawn.panel.lightness(), dark)
            << "panel " << drawn.panel.name().toStdString() << ", icon " << drawn.icon.name().toStdString();
        const QString shade = dark ? QStringLiteral("dark") : QStringLiteral("light");
        XfcePanel::strip()
            .copy(0, 0, 160, XfcePanel::height)
            .save(QStringLiteral(QUILLVOCE_SCREENSHOT_DIR "/tray-icon-") + shade + QStringLiteral(".png"));

        // Recording: the microphone with a red dot, in the tray's own colour for an alert.
        EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
        const auto reddish = [] {
            const QImage strip = XfcePanel::strip();
            for (int y = 0; y < strip.height(); ++y) {
                for (int x = 0; x < 64; ++x) {
                    const QColor pixel = strip.pixelColor(x, y);
                    if (pixel.red() > 160 && pixel.green() < 110 && pixel.blue() < 110) {
                        return true;
                    }
                }
            }
            return false;
        };
        EXPECT_TRUE(test::eventually(reddish));
        XfcePanel::strip()
            .copy(0, 0, 160, XfcePanel::height)
            .save(QStringLiteral(QUILLVOCE_SCREENSHOT_DIR "/tray-icon-recording-") + shade +
                  QStringLiteral(".png"));
        EXPECT_EQ(installed.run({QStringLiteral("cancel")}), QString());
    }
}

} // namespace
} // namespace quillvoce
