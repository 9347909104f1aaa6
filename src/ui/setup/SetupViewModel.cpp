/*
 * Translates the state of the services into the texts, flags and rows that the settings window
 * binds to, and hands the window's actions on to those services. The constructor ties the
 * services' signals to a few broader ones here, so that a change in one service makes QML read the
 * affected values again. The actions themselves emit nothing. Two results are remembered, the
 * recent dictations and the recognition device's line, so that their signals go out when the
 * content differs and not at each reading.
 */
#include "ui/setup/SetupViewModel.h"

#include "app/control/Server.h"
#include "app/dictation/SessionCoordinator.h"
#include "app/models/ModelStore.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "app/runtime/CoreBridge.h"
#include "app/settings/PreferencesStore.h"
#include "app/shortcuts/DesktopBindings.h"
#include "app/shortcuts/DictationKeyInstruction.h"
#include "app/shortcuts/HotkeyService.h"
#include "app/updates/UpdateService.h"
#include "core/PersonalDictionary.h"
#include "ui/setup/DesktopSettings.h"
#include "ui/setup/SetupLiveState.h"
#include "ui/setup/SetupTexts.h"

#include <QCoroTask>
#include <QVariantMap>
#include <algorithm>
#include <optional>
#include <string>

namespace quillvoce {

namespace {

// Models arrive from QML as raw text. A text that matches no case gives an empty result, and the
// actions below then do nothing.
template <class E> std::optional<E> parsed(const QString& raw) {
    return CoreBridge::fromRawText<E>(raw);
}

// An enumeration's cases as picker options, each shown by `text`.
template <class E, class Text> QVariantList options(Text text) {
    QVariantList result;
    for (const E value : allCases<E>()) {
        result.append(QVariantMap{{QStringLiteral("value"), CoreBridge::rawText(value)},
                                  {QStringLiteral("text"), CoreBridge::toQString(text(value))}});
    }
    return result;
}

} // namespace

// The services are held as references and must outlive this object. Nothing is connected to its
// signals yet while this runs, so the starting values are either read directly or, for the
// recognition device, delivered later.
SetupViewModel::SetupViewModel(Services services, std::function<void()> onDone, QObject* parent)
    : QObject(parent), prefs_(services.prefs), engine_(services.engine), models_(services.models),
      coordinator_(services.coordinator), updates_(services.updates), live_(services.live),
      onDone_(std::move(onDone)) {
    connect(&prefs_, &PreferencesStore::fnModeChanged, this, &SetupViewModel::keyChanged);
    connect(&prefs_, &PreferencesStore::dictationKeyChanged, this, &SetupViewModel::keyChanged);
    // The test area's prompt names the key and says whether to press or hold it, so a change of
    // either preference must refresh the test texts as well.
    connect(this, &SetupViewModel::keyChanged, this, &SetupViewModel::testChanged);
    connect(&live_, &SetupLiveState::micStatusChanged, this, &SetupViewModel::testChanged);
    // The recogniser may be installed or removed while the window is open.
    connect(&live_, &SetupLiveState::refreshed, this, &SetupViewModel::testChanged);
    // The selected model is one of the three conditions for a test. The phase and the status,
    // connected next, decide the button and the line beside it.
    connect(&models_, &ModelStore::selectedChanged, this, &SetupViewModel::testChanged);
    connect(&coordinator_, &SessionCoordinator::phaseChanged, this, &SetupViewModel::testChanged);
    connect(&coordinator_, &SessionCoordinator::testStatusChanged, this, &SetupViewModel::testChanged);
    // New response times affect two things: the average shown in each model's row, and possibly
    // the device that recognises.
    connect(&coordinator_, &SessionCoordinator::responseTimesChanged, this,
            &SetupViewModel::modelRowsChanged);
    connect(&coordinator_, &SessionCoordinator::responseTimesChanged, this,
            &SetupViewModel::followRecognitionDevice);
    followRecognitionDevice();
    connect(&prefs_, &PreferencesStore::dictionaryChanged, this, &SetupViewModel::dictionaryChanged);
    connect(&prefs_, &PreferencesStore::styleChanged, this, &SetupViewModel::styleChanged);
    // Other programs change the history too, and the times it shows go on: it is read again with the rest
    // of what the window follows.
    const auto followRecent = [this] {
        // Each row contains its age as text, so the list also counts as changed when only an age
        // has moved on. An unchanged list emits nothing.
        QVariantList now = recentDictations();
        if (now != recentShown_) {
            recentShown_ = std::move(now);
            emit recentDictationsChanged();
        }
    };
    connect(&live_, &SetupLiveState::refreshed, this, followRecent);
    // The coordinator may have no history. The list then stays empty, and the tick above finds
    // nothing to report.
    if (DictationHistory* history = coordinator_.history()) {
        connect(history, &DictationHistory::changed, this, followRecent);
    }
    // The first list is the baseline for later comparisons. Without it the first tick would
    // announce any kept dictations as a change, although the window had just read them.
    recentShown_ = recentDictations();
}

void SetupViewModel::followRecognitionDevice() {
    // The engine outlives this window's model; the answer is dropped if the model has gone by then.
    QCoro::connect(engine_.recognitionDevice({}), this, [this](const std::optional<GraphicsDevice>& device) {
        const QString line = GraphicsDevices::recognitionLine(device);
        // This runs again after every change of the response times, and the answer is often the
        // same device; comparing the lines keeps the binding quiet then.
        if (line != recognitionDevice_) {
            recognitionDevice_ = line;
            emit recognitionDeviceChanged();
        }
    });
}

QString SetupViewModel::keyName() const {
    return CoreBridge::toQString(displayName(prefs_.dictationKey()));
}

QString SetupViewModel::instruction() const {
    return SetupTexts::headerInstruction(prefs_.fnMode(), prefs_.dictationKey());
}

QString SetupViewModel::keyInstruction() const {
    return dictationKeyInstruction(prefs_.fnMode(), prefs_.dictationKey());
}

QString SetupViewModel::fnConflictNotice() const {
    const QString key = keyName();
    // Both arguments are filled in by one call: the key goes into both places marked %1, and a
    // percent sign with a digit inside the action's label is not taken for a placeholder, as it
    // could be with chained calls.
    return QStringLiteral("The desktop also uses %1 for \u201c%2\u201d. In the Keyboard settings, set it to "
                          "**Do Nothing** to use %1 here.")
        .arg(key, HotkeyService::systemFnActionLabel());
}

QString SetupViewModel::desktopBindings() const {
    // The last line has no line break after it, which suits display; copyDesktopBindings adds one
    // for the clipboard.
    return swayBindings(prefs_.fnMode(), prefs_.dictationKey()).join(QLatin1Char('\n'));
}

QString SetupViewModel::testBlocker() const {
    // Any status other than authorized blocks the test, including one not yet determined. Whether
    // the recogniser can be run is asked anew at each call and has no signal here, which is why
    // every tick emits testChanged.
    return SetupTexts::testBlocker(live_.micStatus() == SetupLiveState::authorized, engine_.isExecutable(),
                                   models_.selected().has_value())
        .value_or(QString());
}

QString SetupViewModel::testStatusText() const {
    // A blocker is shown only while idle, where it takes precedence over the coordinator's status.
    // During a running test the status stays visible even if, say, the microphone is lost
    // meanwhile. The prompt comes last, when neither has anything to say.
    if (coordinator_.phase() == SessionPhase::idle) {
        if (const QString blocker = testBlocker(); !blocker.isEmpty()) {
            return blocker;
        }
    }
    if (!coordinator_.testStatus().isEmpty()) {
        return coordinator_.testStatus();
    }
    return SetupTexts::testPrompt(prefs_.fnMode(), prefs_.dictationKey());
}

QString SetupViewModel::testButtonTitle() const {
    return coordinator_.phase() == SessionPhase::recording ? QStringLiteral("Stop Recording")
                                                           : QStringLiteral("Start Recording");
}

bool SetupViewModel::testButtonEnabled() const {
    switch (coordinator_.phase()) {
    case SessionPhase::idle:
        return testBlocker().isEmpty();
    // Stopping needs none of the conditions for starting, so a recording can still be ended after
    // the microphone or the model has gone. In the phases other than these two the button is off.
    case SessionPhase::recording:
        return true;
    default:
        return false;
    }
}

QVariantList SetupViewModel::modelRows() const {
    QVariantList rows;
    // The default locale, fetched once for all rows. Of a row's fields only the timing depends on
    // the coordinator's measurements.
    const QLocale locale;
    for (const WhisperModel model : allCases<WhisperModel>()) {
        rows.append(QVariantMap{
            {QStringLiteral("value"), CoreBridge::rawText(model)},
            {QStringLiteral("name"), CoreBridge::toQString(displayName(model))},
            {QStringLiteral("detail"), SetupTexts::modelDetail(model, locale)},
            {QStringLiteral("timing"),
             SetupTexts::modelTiming(coordinator_.averageResponseTime(model), locale).value_or(QString())}});
    }
    return rows;
}

QString SetupViewModel::dictionaryNote() const {
    return SetupTexts::dictionaryNote(prefs_.dictionary()).value_or(QString());
}

bool SetupViewModel::canAddWord() const {
    // At exactly maxEntries the answer is already false; with one entry fewer there is still room.
    return static_cast<std::size_t>(prefs_.dictionary().size()) < PersonalDictionary::maxEntries;
}

QString SetupViewModel::styleSummary() const {
    return CoreBridge::toQString(summary(prefs_.style()));
}

QString SetupViewModel::styleExample() const {
    return CoreBridge::toQString(example(prefs_.style()));
}

QVariantList SetupViewModel::languages() {
    // The lambda selects the function by its parameter type: displayName exists for several
    // enumerations, so its bare name could not be passed to the template.
    return options<RecognitionLanguage>([](RecognitionLanguage value) { return displayName(value); });
}

QVariantList SetupViewModel::dictationKeys() {
    return options<DictationKey>([](DictationKey value) { return displayName(value); });
}

QVariantList SetupViewModel::fnModes() {
    return options<FnMode>([](FnMode value) { return displayName(value); });
}

QVariantList SetupViewModel::sides() {
    return options<OverlaySide>([](OverlaySide value) { return label(value); });
}

QVariantList SetupViewModel::styles() {
    return options<WritingStyle>([](WritingStyle value) { return label(value); });
}

QString SetupViewModel::appVersion() {
    return Server::appVersion();
}

void SetupViewModel::install(const QString& model) {
    if (const auto value = parsed<WhisperModel>(model)) {
        models_.install(*value);
    }
}

void SetupViewModel::select(const QString& model) {
    if (const auto value = parsed<WhisperModel>(model)) {
        models_.select(*value);
    }
}

void SetupViewModel::uninstall(const QString& model) {
    if (const auto value = parsed<WhisperModel>(model)) {
        models_.uninstall(*value);
    }
}

void SetupViewModel::cancelDownload() {
    models_.cancelDownload();
}

void SetupViewModel::toggleTest() {
    coordinator_.toggle(true);
}

bool SetupViewModel::parses(const QString& text) const {
    // The same parser as in addWords, so text accepted here is also text that addWords will take.
    return !PersonalDictionary::parse(text.toStdString()).empty();
}

void SetupViewModel::addWords() {
    const std::vector<std::string> entries = PersonalDictionary::parse(live_.newWord().toStdString());
    // Returning here leaves the entry line open with its text, so the user can go on typing.
    if (entries.empty()) {
        return;
    }
    QStringList dictionary;
    for (const std::string& entry :
         PersonalDictionary::adding(entries, CoreBridge::toStdStrings(prefs_.dictionary()))) {
        dictionary.append(CoreBridge::toQString(entry));
    }
    // The merged list replaces the whole stored dictionary. The entry line is cleared afterwards,
    // as its text was the source of the entries.
    prefs_.setDictionary(dictionary);
    cancelAdding();
}

void SetupViewModel::cancelAdding() {
    live_.setNewWord(QString());
    live_.setAddingWord(false);
}

void SetupViewModel::deleteWord(const QString& word) {
    QStringList dictionary = prefs_.dictionary();
    // A word that is no longer in the list causes no write. If it is stored twice, one copy
    // remains.
    if (dictionary.removeOne(word)) {
        prefs_.setDictionary(dictionary);
    }
}

void SetupViewModel::checkForUpdates() {
    // The task's outcome is not used here, hence the empty continuation; the call returns without
    // waiting for the check to end.
    QCoro::connect(updates_.check(true), this, [] {});
}

void SetupViewModel::installUpdate() {
    QCoro::connect(updates_.install(), this, [] {});
}

void SetupViewModel::openMicrophoneSettings() {
    DesktopSettings::open(DesktopSettings::Page::sound);
}

void SetupViewModel::openAccessibilitySettings() {
    if (!live_.requestAccessibility()) {
        DesktopSettings::open(DesktopSettings::Page::accessibility);
    }
}

void SetupViewModel::openKeyboardSettings() {
    DesktopSettings::open(DesktopSettings::Page::keyboard);
}

QVariantList SetupViewModel::recentDictations() const {
    QVariantList rows;
    const DictationHistory* history = coordinator_.history();
    if (!history) {
        return rows;
    }
    // One reading of the clock serves the whole list, so two records with the same time cannot
    // show different ages.
    const std::int64_t now = DictationHistory::currentTime();
    for (const DictationRecord& record : history->records()) {
        // The age alone is the detail when the record names no application; otherwise the
        // application comes first, separated by a dot.
        const QString ago = CoreBridge::toQString(howLongAgo(now - record.time));
        rows.append(QVariantMap{
            {QStringLiteral("text"), QString::fromStdString(record.text)},
            {QStringLiteral("detail"),
             record.app.empty() ? ago
                                : QString::fromStdString(record.app) + QStringLiteral(" \u00b7 ") + ago}});
    }
    return rows;
}

void SetupViewModel::copyText(const QString& text) {
    coordinator_.copyToClipboard(text);
}

void SetupViewModel::clearRecentDictations() {
    if (DictationHistory* history = coordinator_.history()) {
        history->clear();
    }
}

void SetupViewModel::copyDesktopBindings() {
    // The closing line break completes the last binding, so text that follows it in a
    // configuration file starts on its own line.
    coordinator_.copyToClipboard(desktopBindings() + QLatin1Char('\n'));
}

void SetupViewModel::done() {
    // Stored before the callback runs, so whatever the callback does already finds the set-up
    // done.
    prefs_.setOnboardingDone(true);
    if (onDone_) {
        onDone_();
    }
}

QString SetupViewModel::percentage(double level) const {
    return SetupTexts::percentage(level, QLocale());
}

} // namespace quillvoce
