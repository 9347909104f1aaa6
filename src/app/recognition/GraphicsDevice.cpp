/*
 * Finds out which graphics device recognition should use by running a helper program that lists
 * them. `find` sends the helper's output to a temporary file, `parse` turns that text into
 * devices, and `choose` picks one, letting an environment variable overrule the automatic choice.
 * A helper that is absent, fails or takes too long yields no device instead of an error, and
 * `recognitionLine` words that result as the plain processor.
 */
#include "app/recognition/GraphicsDevice.h"

#include "app/recognition/ChildProcess.h"
#include "app/runtime/CancellationSource.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <utility>

namespace quillvoce::GraphicsDevices {

namespace {

// Listing takes a fraction of a second; a driver that hangs must not hold up dictation.
constexpr std::chrono::seconds listingPatience{5};

// The kind words as the listing spells them, compared exactly; `parse` drops a line with any other
// word.
constexpr std::array<std::pair<const char*, GraphicsDevice::Kind>, 5> kindNames{{
    {"discrete", GraphicsDevice::Kind::discrete},
    {"integrated", GraphicsDevice::Kind::integrated},
    {"virtual", GraphicsDevice::Kind::virtualGpu},
    {"cpu", GraphicsDevice::Kind::software},
    {"other", GraphicsDevice::Kind::other},
}};

std::optional<GraphicsDevice> firstOfKind(const std::vector<GraphicsDevice>& devices,
                                          GraphicsDevice::Kind kind) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [kind](const GraphicsDevice& device) { return device.kind == kind; });
    return found == devices.end() ? std::nullopt : std::optional(*found);
}

} // namespace

// Expects index, kind and name separated by tabs, and skips lines that do not fit, including the
// empty piece after a final newline. In "0\tdiscrete\tCard A" the first two fields take 1 + 8
// characters and their tabs 2, so the name starts at offset 11.
std::vector<GraphicsDevice> parse(QByteArrayView listing) {
    std::vector<GraphicsDevice> devices;
    for (const QByteArray& line : listing.toByteArray().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 3) {
            continue;
        }
        bool isNumber = false;
        const int index = fields[0].toInt(&isNumber);
        const auto kind = std::find_if(kindNames.begin(), kindNames.end(),
                                       [&fields](const auto& entry) { return fields[1] == entry.first; });
        if (!isNumber || index < 0 || kind == kindNames.end()) {
            continue;
        }
        // A name with a tab in it keeps it.
        const QByteArray name = line.mid(fields[0].size() + fields[1].size() + 2);
        devices.push_back({index, kind->second, QString::fromUtf8(name)});
    }
    return devices;
}

std::optional<GraphicsDevice> choose(const std::vector<GraphicsDevice>& devices,
                                     const QProcessEnvironment& environment) {
    // Once the variable is set it decides alone, even when empty: "1,0" asks for index 1, of
    // whatever kind, and if no listed device has that index the answer is none, without falling
    // back to the automatic choice.
    if (environment.contains(QLatin1String(visibleDevicesVariable))) {
        // The recogniser reads the numbers apart by commas and spaces and takes the first.
        const QString named =
            environment.value(QLatin1String(visibleDevicesVariable))
                .section(QRegularExpression(QStringLiteral("[, ]+")), 0, 0, QString::SectionSkipEmpty);
        bool isNumber = false;
        const int index = named.toInt(&isNumber);
        const auto found =
            std::find_if(devices.begin(), devices.end(),
                         [index](const GraphicsDevice& device) { return device.index == index; });
        // `toInt` gives 0 for text that is not a number, which could match device 0, so `isNumber`
        // has to be tested too.
        return isNumber && found != devices.end() ? std::optional(*found) : std::nullopt;
    }
    if (std::optional<GraphicsDevice> discrete = firstOfKind(devices, GraphicsDevice::Kind::discrete)) {
        return discrete;
    }
    // Virtual, software and other devices are never picked automatically; they can only be named
    // through the variable.
    return firstOfKind(devices, GraphicsDevice::Kind::integrated);
}

QString recognitionLine(const std::optional<GraphicsDevice>& device) {
    return QStringLiteral("Recognition on this computer: ") +
           (device ? QStringLiteral("graphics processor: ") + device->name : QStringLiteral("processor"));
}

QCoro::Task<std::optional<GraphicsDevice>> find(QString lister, CancellationToken token) {
    if (!QFile::exists(lister)) {
        co_return std::nullopt;
    }
    // The directory and the files in it are deleted when the coroutine ends, so this must outlive
    // both the helper and the reading of its listing.
    const QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/quillvoce-graphics-XXXXXX"));
    if (!scratch.isValid()) {
        co_return std::nullopt;
    }
    const QString listing = scratch.filePath(QStringLiteral("devices.txt"));
    // Taken once, so that the helper and `choose` work from the same variables.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Gathers both reasons to stop, the caller's cancellation and the timer. A helper that ignores
    // SIGTERM after 5 seconds is killed 2 seconds later, so the wait can last about 7.
    CancellationSource limit;
    const CancellationRegistration forwarded = token.onCancel([limit]() mutable { limit.cancel(); });
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, [limit]() mutable { limit.cancel(); });
    patience.start(listingPatience);
    const Result<ChildProcess::Ending> ending =
        co_await ChildProcess::run(lister, {}, scratch.path(), scratch.filePath(QStringLiteral("stderr.txt")),
                                   limit.token(), environment, listing);
    // A default `Ending` means exit status 0 without a signal; after anything else the listing may
    // be incomplete and is not read.
    if (!ending.hasValue() || ending.value() != ChildProcess::Ending{}) {
        co_return std::nullopt;
    }
    QFile file(listing);
    if (!file.open(QIODevice::ReadOnly)) {
        co_return std::nullopt;
    }
    co_return choose(parse(file.readAll()), environment);
}

} // namespace quillvoce::GraphicsDevices
