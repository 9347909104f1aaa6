#pragma once

#include "app/models/ModelStore.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "app/settings/DefaultsDatabase.h"

namespace quillvoce {

// The recogniser and the speech models as the program uses them: the bundled whisper-cli, and the models
// folder and selection of the standard defaults. The application and each command make one, so that they
// all find the same models and run the same recogniser. Needs the application object.
struct StandardRecognition {
    WhisperCLIEngine engine{WhisperCLIEngine::defaultExecutable()};
    ModelStore models{std::nullopt, DefaultsDatabase::standard()};
};

} // namespace quillvoce
