#include "AccessibilityBus.h"
#include "DesktopApps.h"
#include "InstalledProgram.h"
#include "XClient.h"
#include "platform/linux/atspi/AtspiTrust.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

TEST(Dictation, QuillvoceToggleEndsWithTheTextInTheFocusedField) {
    test::RealDesktop desktop;
    test::LaunchedApp target(QStringLiteral(QUILLVOCE_TEXT_TARGET), {});
    ASSERT_TRUE(target.frontmost(desktop.windows));
    const test::InstalledProgram installed(true);
    test::LaunchedApp service(installed.program(), {});
    ASSERT_TRUE(installed.reaches("idle"));

    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
    ASSERT_TRUE(installed.reaches("recording"));
    // Something to hear: a second of a loud tone into the sound server's speaker, whose echo is the
    // microphone.
    ASSERT_TRUE(test::runXClient(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("sox -n -r 48000 -c 2 -t wav - synth 1.5 sine 440 "
                                              "vol 0.5 | paplay --device=spk")}));
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());

    ASSERT_TRUE(test::eventually([&] {
        return target.printed(QStringLiteral("text plain Hello from the microphone."));
    })) << target.lines().join('\n').toStdString();
    EXPECT_TRUE(test::eventually([&] {
        return installed.run({QStringLiteral("status")}) ==
               QStringLiteral("idle\nLast dictation: Text Target \u00b7 Inserted in Text Target\n");
    })) << installed.run({QStringLiteral("status")}).toStdString();
    test::screenshot(QStringLiteral("dictation-end-to-end"));

    // The transcript is kept: listed, and pasted again where the user types, their clipboard left theirs.
    const QString history = installed.run({QStringLiteral("history")});
    EXPECT_TRUE(history.endsWith(QStringLiteral("\tText Target\tHello from the microphone.\n")))
        << history.toStdString();
    ASSERT_TRUE(test::offerFromAnotherClient(QStringLiteral("UTF8_STRING"), "the user's own words"));
    EXPECT_EQ(installed.run({QStringLiteral("paste-last")}), QString());
    ASSERT_TRUE(test::eventually([&] {
        return target.printed(
            QStringLiteral("text plain Hello from the microphone.Hello from the microphone."));
    })) << target.lines().join('\n').toStdString();
    EXPECT_TRUE(test::eventually([&] {
        return test::clipboardAs(QStringLiteral("UTF8_STRING")) ==
               std::optional<QByteArray>("the user's own words");
    }));
    EXPECT_EQ(installed.run({QStringLiteral("history")}), history) << "pasting again keeps nothing new";
}

// Runs a command to its end while the event loop turns; false when it failed or took over two minutes.
bool runToEnd(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!test::eventually([&] { return process.state() == QProcess::NotRunning; }, 120)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// About 40 seconds of speech: espeak-ng's sentences, each some five seconds long, a second of silence
// between them.
bool writeSpokenSentences(const QDir& dir, const QString& path) {
    const QStringList sentences{
        QStringLiteral("The morning train to the coast was late again, so we waited on the cold platform."),
        QStringLiteral(
            "Nobody on the platform seemed to mind, because the sun was finally out after the rain."),
        QStringLiteral("When it came at last, the carriage was almost empty and smelled of fresh coffee."),
        QStringLiteral("We found two seats by the window and watched the fields roll slowly past us."),
        QStringLiteral("Somewhere after the second station, my friend fell asleep with a book on his knees."),
        QStringLiteral("By the time we reached the sea, the clouds had gathered again over the harbour."),
    };
    QStringList parts;
    const QString silence = dir.filePath(QStringLiteral("silence.wav"));
    if (!runToEnd(QStringLiteral("sox"),
                  {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-c"),
                   QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), silence,
                   QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("1.0")})) {
        return false;
    }
    for (int i = 0; i < sentences.size(); ++i) {
        const QString sentence = dir.filePath(QStringLiteral("sentence-%1.wav").arg(i));
        if (!runToEnd(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), sentence, sentences[i]})) {
            return false;
        }
        if (i > 0) {
            parts << silence;
        }
        parts << sentence;
    }
    return runToEnd(QStringLiteral("sox"), parts << path);
}

// A long dictation with pauses, spoken into the microphone, is recognised a segment at a time while it is
// spoken; at the stop only the rest is, and the text holds every answer once, in order, styled once (the
// casual style drops only the last full stop).
TEST(Dictation, ALongDictationIsRecognisedWhileItIsSpoken) {
    QTemporaryDir work;
    const QString speech = work.filePath(QStringLiteral("speech.wav"));
    ASSERT_TRUE(writeSpokenSentences(QDir(work.path()), speech));
    // The stand-in notes each file it is given and answers for it.
    const QString runs = work.filePath(QStringLiteral("runs"));
    const QString recogniser = work.filePath(QStringLiteral("recogniser"));
    {
        QFile script(recogniser);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral(R"(#!/bin/sh
while [ $# -gt 0 ]; do [ "$1" = -of ] && out=$2; [ "$1" = -f ] && file=$2; shift; done
name=$(basename "$file" .wav)
echo "$name" >> '%1'
case $name in
    segment-tail) text='The end.' ;;
    segment-*) text="Sentence ${name#segment-}." ;;
    *) text='All at once.' ;;
esac
printf '%s' "$text" > "$out.txt"
)")
                         .arg(runs)
                         .toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const auto runsSoFar = [&runs] {
        QFile file(runs);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList{};
    };

    test::RealDesktop desktop;
    test::LaunchedApp target(QStringLiteral(QUILLVOCE_TEXT_TARGET), {});
    ASSERT_TRUE(target.frontmost(desktop.windows));
    const test::InstalledProgram installed(true, recogniser);
    {
        QFile defaults(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillvoce/defaults.json"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(R"({"onboardingDone": true, "writingStyle": "casual"})");
    }
    test::LaunchedApp service(installed.program(), {});
    ASSERT_TRUE(installed.reaches("idle"));

    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
    ASSERT_TRUE(installed.reaches("recording"));
    ASSERT_TRUE(runToEnd(QStringLiteral("paplay"), {QStringLiteral("--device=spk"), speech}));
    const QStringList whileSpoken = runsSoFar();
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());

    ASSERT_TRUE(test::eventually([&] {
        return installed.run({QStringLiteral("status")}).startsWith("idle");
    })) << installed.run({QStringLiteral("status")}).toStdString();
    // Five pauses: at least three segments were done before the stop.
    EXPECT_GE(whileSpoken.size(), 3) << whileSpoken.join(' ').toStdString();
    // Each segment once and in order, then the rest after the last pause where it held speech.
    const QStringList all = runsSoFar();
    QStringList answers;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i] == QLatin1String("segment-tail") && i == all.size() - 1) {
            answers << QStringLiteral("The end.");
        } else {
            EXPECT_EQ(all[i], QStringLiteral("segment-%1").arg(i + 1));
            answers << QStringLiteral("Sentence %1.").arg(i + 1);
        }
    }
    EXPECT_FALSE(all.contains(QStringLiteral("audio"))) << "the whole recording was recognised again";
    QString expected = answers.join(QLatin1Char(' '));
    expected.chop(1);
    EXPECT_TRUE(test::eventually([&] { return target.printed(QStringLiteral("text plain ") + expected); }))
        << expected.toStdString() << "\n"
        << target.lines().join('\n').toStdString();
}

TEST(Dictation, IsTrustedOnlyWhileTheAccessibilityBusIsOn) {
    atspi::AtspiTrust trust;
    EXPECT_TRUE(trust.isTrusted());
    ASSERT_TRUE(test::setAccessibilityBus(false));
    EXPECT_FALSE(trust.isTrusted());
    ASSERT_TRUE(test::setAccessibilityBus(true));
    EXPECT_TRUE(trust.isTrusted());
}

} // namespace
} // namespace quillvoce
