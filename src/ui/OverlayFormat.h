#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillvoce {

// The rules by which the card draws the recording's time and level, shared with QML as a singleton.
class OverlayFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    // Whole minutes and seconds, two digits each at least: 67.9 gives "01:07".
    Q_INVOKABLE static QString timeString(double seconds);

    // The recording's time and its limit: "01:07 / 05:00".
    Q_INVOKABLE static QString recordingTime(double elapsed);

    // Bar `index` (0 at the left) of `count` is lit once the level exceeds index / count, so any sound
    // lights the first bar and only full scale lights the last.
    Q_INVOKABLE static bool isBarLit(float level, int index, int count);
};

} // namespace quillvoce
