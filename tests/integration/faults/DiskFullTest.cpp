#include "DictationService.h"
#include "QtPrinters.h"
#include "SmallDisk.h"

#include <QByteArray>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// The disk fills while the user speaks: the recording ends where the disk did, its file stays a valid
// WAV file whose header counts exactly the samples in it, the outcome says why, and once the dictation's
// folder is gone (which gives the space back) the next dictation works.
TEST(DiskFull, TheRecordingEndsValidWhereTheDiskDidAndTheOutcomeSaysSo) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isUp()) << "no private D-Bus daemon";
    // 96 KiB: about three seconds of recording.
    test::SmallDisk disk(QStringLiteral("data"), QStringLiteral("96k"));
    ASSERT_TRUE(disk.isMounted()) << "cannot mount a tmpfs (these tests run as root in CI): "
                                  << std::strerror(errno);
    // Keeps what it was given (outside the full disk), then writes its text if the disk lets it.
    const test::WhisperStandIn recogniser(test::keepingWhatItHears);
    test::DictationService::Places places;
    places.dataHome = disk.path();
    test::DictationService service(bus, recogniser, places);
    ASSERT_TRUE(service.start()) << service.errors().toStdString();

    ASSERT_TRUE(service.startWhileSpeaking());
    // The recording stops by itself when the disk is full.
    ASSERT_TRUE(test::eventually([&] {
        return service.lastOutcome().endsWith(QStringLiteral(" \u00b7 Recording stopped: the disk is full"));
    })) << service.status().toStdString()
        << service.errors().toStdString();
    EXPECT_TRUE(service.becomes(QStringLiteral("idle")));
    EXPECT_EQ(service.sessions(), QStringList());

    QFile heard(recogniser.directory() + QStringLiteral("/heard-1.wav"));
    ASSERT_TRUE(heard.open(QIODevice::ReadOnly)) << "the recogniser was not run";
    const QByteArray wav = heard.readAll();
    ASSERT_GT(wav.size(), 44 + 32000) << "less than a second was recorded";
    EXPECT_LE(wav.size(), 96 * 1024);
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), static_cast<quint32>(wav.size() - 8));
    EXPECT_EQ(wav.mid(36, 4), QByteArray("data"));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), static_cast<quint32>(wav.size() - 44));
    EXPECT_EQ(wav.size() % 2, 0);

    // The space is back: a short dictation goes through.
    ASSERT_TRUE(service.recordSpeech(1.5));
    ASSERT_EQ(service.command("toggle").exitCode, 0);
    ASSERT_TRUE(test::eventually([&] {
        return service.command("last").out == QStringLiteral("Ask not what your country can do for you.\n") &&
               service.status().startsWith(QStringLiteral("idle\n"));
    })) << service.status().toStdString()
        << service.errors().toStdString();
    EXPECT_FALSE(service.lastOutcome().contains(QStringLiteral("disk")))
        << service.lastOutcome().toStdString();
    EXPECT_EQ(service.sessions(), QStringList());
}

} // namespace
} // namespace quillvoce
