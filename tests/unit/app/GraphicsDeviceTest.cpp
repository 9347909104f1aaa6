/*
 * Checks how a graphics device for recognition is listed, chosen and described.
 * GraphicsDevices::parse turns the lister's tab-separated text into devices, choose picks one from
 * such a list and an environment, recognitionLine words the choice, and find runs a lister program
 * under a time limit. The constants below serve as parse's expected output and as choose's input.
 * The last test starts a real process and waits in real time, so it takes several seconds.
 */
#include "app/recognition/GraphicsDevice.h"

#include "ProcessWatch.h"
#include "QtPrinters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace quillvoce {

// GoogleTest finds this through argument-dependent lookup, so it stands in the namespace of
// GraphicsDevice and outside the unnamed one.
void PrintTo(const GraphicsDevice& device, std::ostream* out) {
    *out << device.index << " (kind " << static_cast<int>(device.kind) << ") " << device.name.toStdString();
}

namespace {

using Kind = GraphicsDevice::Kind;

const GraphicsDevice software{0, Kind::software, QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")};
const GraphicsDevice integrated{1, Kind::integrated, QStringLiteral("Intel(R) Graphics (RPL-P)")};
const GraphicsDevice discrete{2, Kind::discrete, QStringLiteral("AMD Radeon RX 7600 (RADV NAVI33)")};
const GraphicsDevice secondDiscrete{3, Kind::discrete, QStringLiteral("NVIDIA GeForce RTX 4060")};
const GraphicsDevice virtualGpu{4, Kind::virtualGpu, QStringLiteral("Virtio-GPU Venus")};

// No value leaves the variable unset, which differs from an empty value: unset lets the kinds
// decide, while an empty one selects no device. The environment starts out empty, so the variable
// set on the machine running the tests has no influence.
QProcessEnvironment withVisibleDevices(const std::optional<QString>& value) {
    QProcessEnvironment environment;
    if (value) {
        environment.insert(QStringLiteral("GGML_VK_VISIBLE_DEVICES"), *value);
    }
    return environment;
}

TEST(GraphicsDeviceTest, ListingIsReadLineByLine) {
    const QByteArray listing = "0\tcpu\tllvmpipe (LLVM 15.0.6, 256 bits)\n"
                               "1\tintegrated\tIntel(R) Graphics (RPL-P)\n"
                               "2\tdiscrete\tAMD Radeon RX 7600 (RADV NAVI33)\n"
                               "3\tdiscrete\tNVIDIA GeForce RTX 4060\n"
                               "4\tvirtual\tVirtio-GPU Venus\n"
                               "5\tother\tSomething\twith a tab\n"
                               // Not devices: too few fields, no number, a kind not known, a negative number.
                               "6\tdiscrete\n"
                               "x\tdiscrete\tName\n"
                               "7\tquantum\tName\n"
                               "-1\tdiscrete\tName\n"
                               "\n";
    // Only the first two tabs split a line, so device 5 keeps the tab inside its name.
    const std::vector<GraphicsDevice> expected{
        software,       integrated, discrete,
        secondDiscrete, virtualGpu, {5, Kind::other, QStringLiteral("Something\twith a tab")},
    };
    EXPECT_EQ(GraphicsDevices::parse(listing), expected);
    EXPECT_TRUE(GraphicsDevices::parse("").empty());
}

TEST(GraphicsDeviceTest, ARealGraphicsProcessorIsChosenDiscreteFirstNeverASoftwareOne) {
    const struct {
        const char* name;
        std::vector<GraphicsDevice> devices;
        std::optional<GraphicsDevice> chosen;
    } cases[] = {
        {"nothing", {}, std::nullopt},
        {"only the software device", {software}, std::nullopt},
        {"a virtual one and the software one", {virtualGpu, software}, std::nullopt},
        {"integrated after software", {software, integrated}, integrated},
        {"discrete listed after integrated", {software, integrated, discrete}, discrete},
        {"the first of two discrete ones", {secondDiscrete, integrated, discrete}, secondDiscrete},
    };
    // With the variable unset, discrete beats integrated wherever it is listed, and virtual or
    // software devices give no choice even when nothing else is there. List order settles ties,
    // not the index: device 3 wins over device 2 when it comes first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GraphicsDevices::choose(c.devices, withVisibleDevices(std::nullopt)), c.chosen);
    }
}

TEST(GraphicsDeviceTest, DevicesTheUserNamedAreTakenAsTheRecogniserTakesThem) {
    const std::vector<GraphicsDevice> devices{software, integrated, discrete};
    const struct {
        const char* value;
        std::optional<GraphicsDevice> chosen;
    } cases[] = {
        {"0", software},    {"1", integrated},   {"1,2", integrated}, {" 2 , 0", discrete},
        {"", std::nullopt}, {"9", std::nullopt}, {"x", std::nullopt}, {"-1", std::nullopt},
    };
    // The first number named wins whatever its kind, so "1,2" gives the integrated device although
    // 2 is discrete, and "0" even gives the software one. Spaces around a number are ignored. A
    // value that names no listed device gives none, with no return to the choice by kind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(GraphicsDevices::choose(devices, withVisibleDevices(QString::fromUtf8(c.value))), c.chosen);
    }
}

TEST(GraphicsDeviceTest, RecognitionLineNamesTheDeviceOrTheProcessor) {
    EXPECT_EQ(
        GraphicsDevices::recognitionLine(discrete),
        QStringLiteral("Recognition on this computer: graphics processor: AMD Radeon RX 7600 (RADV NAVI33)"));
    EXPECT_EQ(GraphicsDevices::recognitionLine(std::nullopt),
              QStringLiteral("Recognition on this computer: processor"));
}

// A driver that hangs while it is asked holds up nothing for long: the lister is given five seconds.
TEST(GraphicsDeviceTest, AListerThatHangsIsStoppedAndListsNothing) {
    QTemporaryDir dir;
    const QString lister = dir.filePath(QStringLiteral("quillvoce-graphics-devices"));
    QFile script(lister);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // A complete device line is printed before the hang, so the empty result below shows that
    // output from a stopped lister is discarded. exec makes sleep take over the shell's process,
    // so no grandchild is left when that process is killed.
    script.write("#!/bin/sh\nprintf '0\\tdiscrete\\tRadeon\\n'\nexec sleep 600\n");
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Linux refuses to execute a file that is still open for writing, so the close must come
    // before the lister is run.
    script.close();

    QElapsedTimer clock;
    clock.start();
    // waitFor runs an event loop until the coroutine is done, so the test blocks here for the
    // whole time limit.
    EXPECT_EQ(QCoro::waitFor(GraphicsDevices::find(lister, {})), std::nullopt);
    // The lower bound shows that the lister was given its time, with half a second of slack; the
    // upper one is far below the script's 600 s sleep.
    EXPECT_GE(clock.elapsed(), 4'500);
    EXPECT_LT(clock.elapsed(), 30'000);
    EXPECT_TRUE(test::ProcessWatch::childrenOfThisProcess().empty());
}

} // namespace
} // namespace quillvoce
