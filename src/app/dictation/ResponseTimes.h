#pragma once

#include "app/models/WhisperModel.h"
#include "app/settings/DefaultsDatabase.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace quillvoce {

// How long recognition took for short clips, per model, so that the settings window can tell the user
// what to expect of each: the last 20 times of dictations that lasted 2 to 4 seconds, kept in the
// defaults database across launches. Main thread only.
class ResponseTimes : public QObject {
    Q_OBJECT

  public:
    static inline const QString key = QStringLiteral("whisperShortClipResponseTimes");
    static constexpr int kept = 20;

    // Loads what the database holds under `key` when it is a map of number lists; otherwise starts empty.
    explicit ResponseTimes(DefaultsDatabase& defaults, QObject* parent = nullptr);

    // Whether a recording of this length is a short clip whose time is worth keeping (both ends included).
    static bool isShortClip(double recordingSeconds);

    // Appends the time under the model's raw value, drops the oldest beyond `kept`, and writes the whole
    // map back to the database.
    void record(WhisperModel model, double seconds);

    // The mean of the model's kept times; none without any.
    std::optional<double> average(WhisperModel model) const;

    // Keyed by the models' raw values, oldest time first.
    const QMap<QString, QList<double>>& times() const { return times_; }
    QVariantMap toVariantMap() const;

  signals:
    void changed();

  private:
    DefaultsDatabase& defaults_;
    QMap<QString, QList<double>> times_;
};

} // namespace quillvoce
