#pragma once

#include "app/recognition/GraphicsDevice.h"
#include "app/runtime/CancellationToken.h"
#include "app/runtime/ResultTask.h"
#include "app/settings/RecognitionLanguage.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quillvoce {

// Turns a recorded WAV file into text by running the bundled whisper-cli once per dictation: builds its
// command line from the model, the language and the personal dictionary, reads the text file it writes,
// cleans it and restores the dictionary's spelling.
//
// Runs on the graphics processor first: on the device GraphicsDevices chooses, through the Vulkan backend
// ggml-vulkan.so beside whisper-cli, which is loaded only then. After the first run that fails it retries on
// the processor alone ("-ng") and stays in that mode for the life of the object. One engine per process; main
// thread only.
// The engine must outlive every transcription it starts, except one that has been cancelled.
class WhisperCLIEngine {
  public:
    // Receives the one diagnostic line the engine writes.
    using LogSink = std::function<void(const QString& line)>;

    // `processorCount`: the cores available, which set the thread count. Without `log`, the line goes to
    // the system log.
    explicit WhisperCLIEngine(QString executable, int processorCount = defaultProcessorCount(),
                              LogSink log = {});
    // One engine holds the processor-only mode for everyone.
    WhisperCLIEngine(const WhisperCLIEngine&) = delete;
    WhisperCLIEngine& operator=(const WhisperCLIEngine&) = delete;

    // whisper-cli in libexec/quillvoce beside the running program's bin directory. Needs the application
    // object.
    static QString defaultExecutable();
    static int defaultProcessorCount();

    const QString& executable() const { return executable_; }
    // A regular file that this user may execute.
    bool isExecutable() const;
    bool gpuFailed() const { return gpuFailed_; }

    // The graphics processor recognition runs on, none for the processor. The devices are listed once,
    // at the first call that is not cancelled; a cancelled call answers none.
    QCoro::Task<std::optional<GraphicsDevice>> recognitionDevice(CancellationToken token);

    // The recognised text of `audio`. `workDir` receives "stderr.txt" and "out.txt"; `model` is the
    // dictation's own link to the model file; `vocabulary` the personal dictionary's entries.
    // Errors: TranscriptionError, or a file or launch error with the platform's message.
    ResultTask<QString> transcribe(QString audio, QString workDir, QString model,
                                   RecognitionLanguage language, QStringList vocabulary,
                                   CancellationToken token);

  private:
    QProcessEnvironment environmentFor(const std::optional<GraphicsDevice>& device) const;

    QString executable_;
    QString lister_;
    QString vulkanBackend_;
    std::optional<std::optional<GraphicsDevice>> device_;
    int processorCount_;
    LogSink log_;
    bool gpuFailed_ = false;
};

} // namespace quillvoce
