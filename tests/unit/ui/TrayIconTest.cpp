#include "ui/TrayIcon.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// The colour of the icon's drawing at its middle column's first opaque pixel.
QColor drawnColour(const QIcon& icon) {
    const QImage image = icon.pixmap(32, 32).toImage();
    for (int y = 0; y < image.height(); ++y) {
        const QColor pixel = image.pixelColor(image.width() / 2, y);
        if (pixel.alpha() == 255) {
            return pixel;
        }
    }
    return {};
}

// An icon theme in a folder of its own holding the installed symbolic icons, as the hicolor theme holds
// them once Quillvoce is installed.
class InstalledIcons {
  public:
    InstalledIcons() {
        QDir(dir_.path()).mkpath(QStringLiteral("hicolor/symbolic/apps"));
        QFile index(dir_.filePath(QStringLiteral("hicolor/index.theme")));
        index.open(QIODevice::WriteOnly);
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n"
                    "[symbolic/apps]\nMinSize=8\nSize=16\nMaxSize=512\nType=Scalable\n");
        index.close();
        for (const char* name :
             {"quillvoce-idle-symbolic", "quillvoce-recording-symbolic", "quillvoce-transcribing-symbolic"}) {
            QFile::copy(
                QStringLiteral(":/qt/qml/Quillvoce/Ui/icons/%1.svg").arg(QLatin1String(name)),
                dir_.filePath(QStringLiteral("hicolor/symbolic/apps/%1.svg").arg(QLatin1String(name))));
        }
    }
    QString path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
};

TEST(TrayIcon, GivesTheTrayTheIconsNameWhereTheThemeHasItSoThatTheTrayColoursIt) {
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    const InstalledIcons installed;
    QIcon::setThemeSearchPaths({installed.path()});
    // As a desktop names its theme (this platform names none), which falls back on hicolor.
    QIcon::setThemeName(QStringLiteral("hicolor"));
    TrayIcon tray([] { return TrayMenuState{}; }, [](TrayCommand, const QString&) {}, [] { return true; });
    const std::pair<SessionPhase, const char*> phases[] = {
        {SessionPhase::idle, "quillvoce-idle-symbolic"},
        {SessionPhase::starting, "quillvoce-recording-symbolic"},
        {SessionPhase::recording, "quillvoce-recording-symbolic"},
        {SessionPhase::transcribing, "quillvoce-transcribing-symbolic"},
        {SessionPhase::inserting, "quillvoce-transcribing-symbolic"},
    };
    for (const auto& [phase, name] : phases) {
        tray.setPhase(phase);
        EXPECT_EQ(tray.icon().name(), QLatin1String(name)) << name;
    }
    // A tray that shows Qt's picture (XEmbed) gets the picture in the text colour instead.
    TrayIcon embedded([] { return TrayMenuState{}; }, [](TrayCommand, const QString&) {},
                      [] { return false; });
    EXPECT_TRUE(embedded.icon().name().isEmpty());
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
}

TEST(TrayIcon, WithoutTheIconsInstalledDrawsThemInTheTextColourAndAgainWhenItChanges) {
    const QStringList searchPaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({});
    const QPalette palette = QGuiApplication::palette();
    QPalette light = palette;
    light.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    QGuiApplication::setPalette(light);

    TrayIcon tray([] { return TrayMenuState{}; }, [](TrayCommand, const QString&) {}, [] { return true; });
    tray.setPhase(SessionPhase::recording);
    EXPECT_TRUE(tray.icon().name().isEmpty());
    EXPECT_EQ(drawnColour(tray.icon()), QColor(0x20, 0x20, 0x20));

    // The desktop turns dark: the same phase, drawn in the new text colour.
    QPalette dark = palette;
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(drawnColour(tray.icon()), QColor(0xee, 0xee, 0xee));

    QGuiApplication::setPalette(palette);
    QIcon::setThemeSearchPaths(searchPaths);
}

} // namespace
} // namespace quillvoce
