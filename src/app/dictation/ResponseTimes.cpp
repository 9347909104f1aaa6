/*
 * Keeps a list of recognition times per model in memory and mirrors it to the defaults database.
 * Each recorded time changes the list, signals, then writes the whole map; averages are computed
 * from memory.
 */
#include "app/dictation/ResponseTimes.h"

#include "app/runtime/CoreBridge.h"

#include <QJsonObject>
#include <numeric>

namespace quillvoce {

ResponseTimes::ResponseTimes(DefaultsDatabase& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults),
      times_(defaults.dictionaryOfNumberLists(key).value_or(QMap<QString, QList<double>>())) {}

bool ResponseTimes::isShortClip(double recordingSeconds) {
    return recordingSeconds >= 2.0 && recordingSeconds <= 4.0;
}

void ResponseTimes::record(WhisperModel model, double seconds) {
    QList<double>& list = times_[CoreBridge::rawText(model)];
    list.append(seconds);
    // A loop, since a stored list may be longer than the limit: 25 loaded and one added makes 26,
    // so six go.
    while (list.size() > kept) {
        list.removeFirst();
    }
    emit changed();
    defaults_.setValue(key, QJsonObject::fromVariantMap(toVariantMap()));
}

std::optional<double> ResponseTimes::average(WhisperModel model) const {
    const auto found = times_.constFind(CoreBridge::rawText(model));
    // A loaded list can be empty; dividing by its size would give no usable mean.
    if (found == times_.cend() || found->isEmpty()) {
        return std::nullopt;
    }
    return std::accumulate(found->cbegin(), found->cend(), 0.0) / static_cast<double>(found->size());
}

QVariantMap ResponseTimes::toVariantMap() const {
    QVariantMap map;
    for (auto it = times_.cbegin(); it != times_.cend(); ++it) {
        QVariantList list;
        for (double time : it.value()) {
            list.append(time);
        }
        map.insert(it.key(), list);
    }
    return map;
}

} // namespace quillvoce
