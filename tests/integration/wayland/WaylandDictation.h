#pragma once

#include "DesktopApps.h"
#include "InstalledProgram.h"
#include "platform/Clipboard.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce::test {

// A user's clipboard of several types, one of them binary, to come back byte for byte after a dictation.
inline const ClipboardContents usersClipboard{{"text/plain;charset=utf-8", "what the user copied"},
                                              {"text/html", "<i>what the user copied</i>"},
                                              {"image/png", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11)}};

// A foot terminal whose program writes every byte it is given, at once, to a file.
class FootTerminal {
  public:
    FootTerminal()
        : app_(QStringLiteral("foot"),
               QStringList{QStringLiteral("--app-id=foot"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("stty raw -echo; exec cat > '%1'").arg(output())}) {}

    QString typed() const {
        QFile file(output());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

  private:
    QString output() const { return folder_.filePath(QStringLiteral("typed")); }

    QTemporaryDir folder_;
    LaunchedApp app_;
};

// A second and a half of a loud tone into the sound server's speaker, whose echo is the microphone.
inline void speak() {
    ASSERT_TRUE(
        runXClient(QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral("sox -n -r 48000 -c 2 -t wav - synth 1.5 sine 440 "
                                                         "vol 0.5 | paplay --device=spk")}));
}

// A whole dictation through `quillvoce toggle`, recorded from the sound server (speak()). The installed
// stand-in recogniser hears "Hello from the microphone." in it.
inline void dictate(const InstalledProgram& installed) {
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
    ASSERT_TRUE(
        eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("recording"); }));
    speak();
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
}

} // namespace quillvoce::test
