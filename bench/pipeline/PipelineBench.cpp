// The dictation pipeline's own cost from the stop to the paste request: stopping the recorder, the
// speech check, starting and awaiting the recogniser, cleaning, styling and the hand-over to the
// destination. The recogniser is a stand-in that answers at once; its bare process start-up is measured
// on its own beside it, so the difference is what Quillvoce itself adds.
#include "FakeDictationServices.h"
#include "ManualTime.h"
#include "TestEnvironment.h"
#include "TestModels.h"
#include "WhisperStandIn.h"
#include "app/audio/AudioRecorder.h"
#include "app/dictation/SessionCoordinator.h"
#include "app/models/ModelStore.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "app/settings/DefaultsDatabase.h"
#include "app/settings/PreferencesStore.h"
#include "platform/fake/FakeAccessibilityTrust.h"
#include "platform/fake/FakeAudioInput.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeInputVolume.h"
#include "platform/fake/FakeSystemBeep.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace quillvoce {
namespace {

const QString recogniser = QStringLiteral("printf 'Hello world, this is a short dictation.' > \"$out.txt\"");

// Resolves when the destination is asked to paste.
class TimedInsertion final : public TextInsertion {
  public:
    std::optional<InsertionTarget> captureTarget() override { return std::nullopt; }
    QCoro::Task<Result> insert(QString, CancellationToken) override {
        if (loop) {
            loop->quit();
        }
        co_return Result{Outcome::pasted, QStringLiteral("Bench")};
    }
    QEventLoop* loop = nullptr;
};

void BM_StopToPasteRequest(benchmark::State& state) {
    QTemporaryDir dir;
    const QString models = dir.filePath(QStringLiteral("Models"));
    test::TestModels::install(models, WhisperModel::base);
    DefaultsDatabase defaults(dir.filePath(QStringLiteral("defaults.json")));
    PreferencesStore preferences(defaults);
    preferences.setDictionary({QStringLiteral("Quillvoce"), QStringLiteral("DeLuca")});
    ModelStore store(models, defaults, test::TestModels::catalog());
    test::WhisperStandIn standIn(recogniser);
    WhisperCLIEngine engine(standIn.program(), 4, [](const QString&) {});
    test::ManualTime time;
    FakeAccessibilityTrust trust;
    FakeSystemBeep bell;
    FakeClipboard clipboard;
    auto input = std::make_shared<FakeAudioInput>();
    auto insertion = std::make_unique<TimedInsertion>();
    TimedInsertion* paste = insertion.get();
    SessionCoordinator coordinator(SessionCoordinator::Services{
        engine, store, preferences, defaults, trust, bell, clipboard, time, time,
        std::make_shared<FakeInputVolume>(), std::make_unique<AudioRecorder>(input), std::move(insertion),
        std::make_unique<test::FakeOverlay>(), nullptr});

    std::vector<float> speech(16000);
    for (std::size_t i = 0; i < speech.size(); ++i) {
        speech[i] = 0.1f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 16000));
    }
    for (auto _ : state) {
        state.PauseTiming();
        coordinator.toggle(false);
        input->deliver(speech);
        QCoreApplication::processEvents();
        QEventLoop loop;
        paste->loop = &loop;
        state.ResumeTiming();

        coordinator.toggle(false);
        loop.exec();

        state.PauseTiming();
        paste->loop = nullptr;
        while (coordinator.phase() != SessionPhase::idle) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StopToPasteRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// The stand-in recogniser's own start-up and exit, which the pipeline figure above includes.
void BM_StandInRecogniserAlone(benchmark::State& state) {
    test::WhisperStandIn standIn(recogniser);
    QTemporaryDir work;
    const QStringList arguments{QStringLiteral("-of"), work.filePath(QStringLiteral("out"))};
    for (auto _ : state) {
        QProcess process;
        process.start(standIn.program(), arguments);
        process.waitForFinished(-1);
    }
}
BENCHMARK(BM_StandInRecogniserAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace
} // namespace quillvoce
