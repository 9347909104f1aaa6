#pragma once

#include "app/runtime/CancellationToken.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <optional>
#include <vector>

namespace quillvoce {

// A Vulkan device as quillvoce-graphics-devices lists it: its place in the Vulkan loader's order (the
// number the recogniser knows it by), its kind and its driver's name for it.
struct GraphicsDevice {
    enum class Kind { discrete, integrated, virtualGpu, software, other };

    int index = 0;
    Kind kind = Kind::other;
    QString name;

    bool operator==(const GraphicsDevice&) const = default;
};

namespace GraphicsDevices {

// The recogniser's own variable naming the devices it may use, as numbers separated by commas.
inline constexpr const char* visibleDevicesVariable = "GGML_VK_VISIBLE_DEVICES";

// The devices of a listing; lines that are not a device are passed over.
std::vector<GraphicsDevice> parse(QByteArrayView listing);

// The device recognition runs on: the one the user named in `visibleDevicesVariable` where that is set
// (the first number, as the recogniser takes it; none when it names none that is listed), else the first
// discrete graphics processor, else the first integrated one. A software or virtual device is never
// chosen on its own: it is slower than the processor.
std::optional<GraphicsDevice> choose(const std::vector<GraphicsDevice>& devices,
                                     const QProcessEnvironment& environment);

// What recognises on this computer, as the settings window and `quillvoce models` say it.
QString recognitionLine(const std::optional<GraphicsDevice>& device);

// Runs the lister and chooses from its listing with this process's environment. A lister that is missing,
// fails or is cancelled lists nothing: recognition then runs on the processor.
QCoro::Task<std::optional<GraphicsDevice>> find(QString lister, CancellationToken token);

} // namespace GraphicsDevices

} // namespace quillvoce
