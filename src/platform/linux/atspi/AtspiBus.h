#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace quillvoce::atspi {

// The desktop's accessibility bus (AT-SPI), where applications publish their user interface. Method calls
// block for at most `answerTimeout`; an application that did not answer in time is not asked again for
// `hungPause`, so one that hangs costs one time-out per insertion, not one per question. One thread at a
// time (the worker thread); connects on first use.
class AtspiBus {
  public:
    static constexpr std::chrono::milliseconds answerTimeout{500};
    static constexpr std::chrono::seconds hungPause{3};

    enum class Failure { none, timedOut, refused };

    AtspiBus();
    ~AtspiBus();
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    // The reply's arguments; none when the call failed (`failure` says how).
    std::optional<QVariantList> call(const QString& service, const QString& path, const QString& interface,
                                     const QString& method, const QVariantList& arguments = {},
                                     Failure* failure = nullptr);
    // The same call to several objects of one service, sent all at once; one reply (or none) each.
    std::vector<std::optional<QVariantList>> callEach(const QString& service, const QStringList& paths,
                                                      const QString& interface, const QString& method,
                                                      const QVariantList& arguments = {});
    // A property of an object.
    std::optional<QVariant> property(const QString& service, const QString& path, const QString& interface,
                                     const QString& name);
    // The process behind a connection of the bus.
    std::optional<std::int32_t> pidOf(const QString& service);

    // Whether the session has the accessibility bus switched on (applications publish only then).
    static bool isEnabled();

  private:
    bool connect();

    const QString connectionName_;
    std::optional<QDBusConnection> connection_;
    std::map<QString, std::chrono::steady_clock::time_point> hungUntil_;
    std::map<QString, std::int32_t> pids_;
};

} // namespace quillvoce::atspi
