/*
 * Reads and sets the input level of the default microphone, and remembers a chosen level per
 * device in the defaults. Each object is a snapshot of one device; before a change the default
 * source is read again, and the change is refused if another device has taken its place.
 */
#include "app/audio/MicrophoneVolume.h"

#include "app/settings/DefaultsDatabase.h"

#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace quillvoce {

MicrophoneVolume::MicrophoneVolume(std::shared_ptr<InputVolume> system, QString device, float level)
    : system_(std::move(system)), device_(std::move(device)), level_(level) {}

std::optional<MicrophoneVolume> MicrophoneVolume::current(std::shared_ptr<InputVolume> system) {
    if (!system) {
        return std::nullopt;
    }
    const auto source = system->defaultSource();
    // The range test is negated so that a NaN level is refused along with those outside 0 to 1.
    if (!source || !source->settable || !(source->level >= 0.0f && source->level <= 1.0f)) {
        return std::nullopt;
    }
    return MicrophoneVolume(std::move(system), QString::fromStdString(source->source), source->level);
}

std::optional<QString> MicrophoneVolume::deviceUID() const {
    return device_.isEmpty() ? std::nullopt : std::optional(device_);
}

std::optional<double> MicrophoneVolume::savedLevel(const DefaultsDatabase& defaults) const {
    const auto uid = deviceUID();
    if (!uid) {
        return std::nullopt;
    }
    const auto saved = defaults.dictionaryOfNumbers(savedLevelsKey);
    if (!saved || !saved->contains(*uid)) {
        return std::nullopt;
    }
    return saved->value(*uid);
}

bool MicrophoneVolume::setLevel(double level) const {
    if (!std::isfinite(level)) {
        return false;
    }
    const auto now = current(system_);
    if (!now || now->device_ != device_) {
        return false; // the default input changed since this value was read
    }
    // Out-of-range requests are clamped, not refused: 1.4 sets 1.0.
    return system_->setLevel(device_.toStdString(), static_cast<float>(std::clamp(level, 0.0, 1.0)));
}

bool MicrophoneVolume::save(double level, DefaultsDatabase& defaults) const {
    const auto uid = deviceUID();
    // The level is stored only after the system has accepted it.
    if (!uid || !setLevel(level)) {
        return false;
    }
    QJsonObject saved;
    const auto previous = defaults.dictionaryOfNumbers(savedLevelsKey);
    if (previous) {
        // setValue replaces the whole dictionary, so the levels of other devices are copied over
        // first.
        for (auto it = previous->constBegin(); it != previous->constEnd(); ++it) {
            saved.insert(it.key(), it.value());
        }
    }
    // Clamped as in setLevel, so the stored number is the one that was requested of the system.
    saved.insert(*uid, std::clamp(level, 0.0, 1.0));
    defaults.setValue(savedLevelsKey, saved);
    return true;
}

} // namespace quillvoce
