/*
 * Drives the settings window as a user does and compares the items on screen with the services
 * behind them and, where it matters, with the stored files or the sound server. A test may plant
 * models or settings on the unopened host, then calls open(), clicks or types, and checks. What
 * happens within a click is checked directly; what needs a download, the sound server, the
 * recogniser or polling is waited for with eventually(). The fixture provides one host for each of
 * its tests, while the last test builds its own to load several windows over the same services.
 */
#include "AccessibilityBus.h"
#include "ReleaseManifest.h"
#include "SetupWindowHost.h"
#include "SoundServer.h"
#include "app/audio/MicrophoneVolume.h"
#include "app/control/Server.h"

#include <QAccessible>
#include <QCryptographicHash>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace quillvoce {
namespace {

using test::eventually;

class SetupWindowTest : public testing::Test {
  protected:
    // The host is only built here, not opened, so that each test can still change what the
    // services find at their start.
    void SetUp() override {
        server = test::httpsServerWithTestModels();
        ASSERT_TRUE(server);
        ASSERT_TRUE(test::SoundServer::reachable()) << "run under scripts/ci/with-pulseaudio";
        host = std::make_unique<test::SetupWindowHost>(*server);
    }

    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there is no host, and after a test that
        // never opened the window, when there is no store.
        if (host && host->models) {
            // A download still running ends before the store goes.
            host->models->cancelDownload();
        }
    }

    test::HttpsTestServer* server = nullptr;
    std::unique_ptr<test::SetupWindowHost> host;
};

TEST_F(SetupWindowTest, ModelRowsFollowADownloadFromTheRepository) {
    // Replaces the address the host's constructor set, before open() creates the store. The test
    // needs the download to last long enough to look at the row halfway.
    host->defaults.setValue(ModelStore::repositoryKey, server->url(QStringLiteral("slow/")).toString());
    host->open();
    auto& h = *host;
    EXPECT_EQ(h.text(QStringLiteral("test-status")), QStringLiteral("Download a model to start the test."));
    EXPECT_FALSE(h.enabled(QStringLiteral("test-button")));
    ASSERT_TRUE(h.savePicture(QStringLiteral("setup-first-run")));

    h.click(QStringLiteral("model-small-download"));
    ASSERT_TRUE(eventually([&] { return h.models->progress() > 0.1; }));
    EXPECT_TRUE(h.visible(QStringLiteral("model-small-cancel")));
    EXPECT_TRUE(h.visible(QStringLiteral("model-small-progress")));
    EXPECT_GT(h.item(QStringLiteral("model-small-progress")).property("value").toDouble(), 0.1);
    EXPECT_FALSE(h.visible(QStringLiteral("model-small-download")));
    // The other rows keep their download buttons but disabled: one download runs at a time.
    EXPECT_FALSE(h.enabled(QStringLiteral("model-base-download")));
    EXPECT_FALSE(h.enabled(QStringLiteral("model-turbo-download")));
    ASSERT_TRUE(h.savePicture(QStringLiteral("setup-downloading")));

    ASSERT_TRUE(eventually([&] { return h.models->installed().count(WhisperModel::small) == 1; }, 60));
    EXPECT_FALSE(h.visible(QStringLiteral("model-small-progress")));
    // Nothing was clicked to select it: the first model installed becomes the selected one.
    EXPECT_TRUE(h.visible(QStringLiteral("model-small-selected")));
    EXPECT_TRUE(h.visible(QStringLiteral("model-small-uninstall")));
    EXPECT_TRUE(h.enabled(QStringLiteral("model-base-download")));
    EXPECT_TRUE(h.enabled(QStringLiteral("test-button")));

    // A second download, cancelled: the row offers the download again.
    h.click(QStringLiteral("model-turbo-download"));
    ASSERT_TRUE(eventually([&] { return h.visible(QStringLiteral("model-turbo-cancel")); }));
    h.click(QStringLiteral("model-turbo-cancel"));
    EXPECT_TRUE(eventually([&] { return h.visible(QStringLiteral("model-turbo-download")); }));
    // The cancelled model must not count as installed from the part that had arrived.
    EXPECT_EQ(h.models->installed().count(WhisperModel::turbo), 0u);
}

TEST_F(SetupWindowTest, InstalledModelsOfferSelectAndUninstall) {
    ASSERT_TRUE(host->placeModel(WhisperModel::base));
    ASSERT_TRUE(host->placeModel(WhisperModel::turbo));
    host->open();
    auto& h = *host;
    // Selected through the store and not by a click, so the rows have to follow a change made
    // behind the window.
    h.models->select(WhisperModel::base);
    EXPECT_TRUE(h.visible(QStringLiteral("model-base-selected")));
    EXPECT_TRUE(h.visible(QStringLiteral("model-turbo-select")));
    EXPECT_TRUE(h.visible(QStringLiteral("model-turbo-uninstall")));
    EXPECT_TRUE(h.visible(QStringLiteral("model-small-download")));

    h.click(QStringLiteral("model-turbo-select"));
    EXPECT_EQ(h.models->selected(), WhisperModel::turbo);
    h.click(QStringLiteral("model-base-uninstall"));
    EXPECT_EQ(h.models->installed().count(WhisperModel::base), 0u);
    EXPECT_TRUE(h.visible(QStringLiteral("model-base-download")));
}

TEST_F(SetupWindowTest, TheModelsSectionSaysWhatRecognisesOnThisComputer) {
    {
        // A host of its own with no graphics devices planted. It is gone at the end of the block,
        // before the fixture's window opens.
        test::SetupWindowHost processorOnly(*server);
        ASSERT_TRUE(processorOnly.placeModel(WhisperModel::small));
        processorOnly.open();
        EXPECT_TRUE(eventually([&] {
            return processorOnly.text(QStringLiteral("model-small-device")) ==
                   QStringLiteral("Recognition on this computer: processor");
        })) << processorOnly.text(QStringLiteral("model-small-device")).toStdString();
    }
    // A machine with Mesa's software device (never chosen) and an integrated graphics processor.
    ASSERT_TRUE(host->standIn.plantGraphics(QStringLiteral(
        "0\\tcpu\\tllvmpipe (LLVM 15.0.6, 256 bits)\\n1\\tintegrated\\tIntel(R) Graphics (RPL-P)\\n")));
    ASSERT_TRUE(host->placeModel(WhisperModel::base));
    ASSERT_TRUE(host->placeModel(WhisperModel::small));
    host->open();
    auto& h = *host;
    h.models->select(WhisperModel::base);
    EXPECT_TRUE(eventually([&] {
        return h.text(QStringLiteral("model-base-device")) ==
               QStringLiteral("Recognition on this computer: graphics processor: Intel(R) Graphics (RPL-P)");
    })) << h.text(QStringLiteral("model-base-device")).toStdString();
    // Said once, on the row of the model in use.
    EXPECT_TRUE(h.visible(QStringLiteral("model-base-device")));
    EXPECT_FALSE(h.visible(QStringLiteral("model-small-device")));
    EXPECT_FALSE(h.visible(QStringLiteral("model-turbo-device")));
    ASSERT_TRUE(h.savePicture(QStringLiteral("setup-recognition-device")));
}

TEST_F(SetupWindowTest, TestDictationShowsItsTextAndStatus) {
    ASSERT_TRUE(host->placeModel(WhisperModel::base));
    host->open();
    auto& h = *host;
    // The wording depends on the defaults of a new preferences file: hold mode and the Right Ctrl
    // key.
    ASSERT_EQ(h.text(QStringLiteral("test-status")),
              QStringLiteral("Click to start, or hold Right Ctrl while speaking."));

    h.click(QStringLiteral("test-button"));
    ASSERT_TRUE(eventually([&] { return h.coordinator->phase() == SessionPhase::recording; }));
    EXPECT_EQ(h.text(QStringLiteral("test-button")), QStringLiteral("Stop Recording"));
    EXPECT_EQ(h.text(QStringLiteral("test-status")), h.coordinator->testStatus());
    // Something to hear: a loud tone into the speaker, whose echo is the microphone.
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QStringLiteral("sox -n -r 48000 -c 2 -t wav - synth 1.5 "
                                                                "sine 440 vol 0.5 | paplay --device=spk")}),
        0);
    // Taking the picture also runs the event loop, which stood still during the tone.
    ASSERT_TRUE(h.savePicture(QStringLiteral("setup-test-recording")));
    h.click(QStringLiteral("test-button"));
    // The label changes with the click itself, before the recogniser has answered.
    EXPECT_EQ(h.text(QStringLiteral("test-button")), QStringLiteral("Start Recording"));

    // Two waits, since the text can be there before the session is back to idle; the status and
    // the button are read only after that.
    ASSERT_TRUE(eventually([&] { return h.live->testText() == QStringLiteral("Hello from the test."); }))
        << h.coordinator->testStatus().toStdString();
    EXPECT_EQ(h.text(QStringLiteral("test-text")), QStringLiteral("Hello from the test."));
    ASSERT_TRUE(eventually([&] { return h.coordinator->phase() == SessionPhase::idle; }));
    EXPECT_FALSE(h.coordinator->testStatus().isEmpty());
    EXPECT_EQ(h.text(QStringLiteral("test-status")), h.coordinator->testStatus());
    EXPECT_TRUE(h.enabled(QStringLiteral("test-button")));
    ASSERT_TRUE(h.savePicture(QStringLiteral("setup-test-done")));
}

TEST_F(SetupWindowTest, TheUpdatesSectionShowsEachStateOfTheUpdates) {
    auto& h = *host;
    const QString site = QStringLiteral("setup-updates/");
    // The address has to be in the defaults before open(), which hands them to the update service.
    h.defaults.setValue(QStringLiteral("serverURL"), server->url(QStringLiteral("site/") + site).toString());
    h.open();
    // Nothing known yet.
    EXPECT_EQ(h.text(QStringLiteral("update-button")), QStringLiteral("Check for Updates"));
    EXPECT_TRUE(h.enabled(QStringLiteral("update-button")));
    EXPECT_FALSE(h.visible(QStringLiteral("update-progress")));
    EXPECT_FALSE(h.visible(QStringLiteral("update-message")));
    EXPECT_FALSE(h.visible(QStringLiteral("update-notes")));

    // A newer release with its notes.
    const QByteArray package(1024 * 1024, 'p');
    // Size and hash are taken from the very bytes served below, and the build is one above the
    // running program's, the smallest step that counts as newer.
    const ReleaseInfo release{
        "2.0",
        Server::appBuild() + 1,
        "Quillvoce-2.0.deb",
        package.size(),
        QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex().toStdString(),
        "Faster recognition."};
    // Signed by the host's signer, whose public key open() gave to the update service.
    const std::vector<std::uint8_t> manifest = h.signer.manifest(ReleaseManifest::recordJson(release));
    ASSERT_TRUE(server->addSiteFile(
        site + QStringLiteral("api/app/latest"),
        QByteArray(reinterpret_cast<const char*>(manifest.data()), static_cast<qsizetype>(manifest.size()))));
    ASSERT_TRUE(server->addSiteFile(site + QStringLiteral("downloads/Quillvoce-2.0.deb.slow"), package));
    h.click(QStringLiteral("update-button"));
    // The same button first checks and then installs, so the next click has to wait for the new
    // label.
    ASSERT_TRUE(
        eventually([&] { return h.text(QStringLiteral("update-button")) == QStringLiteral("Install 2.0"); }));
    EXPECT_EQ(h.text(QStringLiteral("update-message")), QStringLiteral("Quillvoce 2.0 is available."));
    EXPECT_TRUE(h.visible(QStringLiteral("update-notes")));
    EXPECT_EQ(h.text(QStringLiteral("update-notes")), QStringLiteral("Faster recognition."));
    ASSERT_TRUE(h.savePicture(QStringLiteral("setup-update-available")));

    // Installing: busy, with its progress.
    h.click(QStringLiteral("update-button"));
    ASSERT_TRUE(eventually([&] {
        return h.visible(QStringLiteral("update-progress")) &&
               h.item(QStringLiteral("update-progress")).property("value").toDouble() > 0.1;
    }));
    EXPECT_FALSE(h.enabled(QStringLiteral("update-button")));
    EXPECT_EQ(h.text(QStringLiteral("update-message")), QStringLiteral("Downloading Quillvoce 2.0\u2026"));
    ASSERT_TRUE(h.savePicture(QStringLiteral("setup-update-downloading")));
    ASSERT_TRUE(eventually([&] { return !h.updates->busy(); }, 30));
    EXPECT_FALSE(h.visible(QStringLiteral("update-progress")));
    EXPECT_TRUE(h.enabled(QStringLiteral("update-button")));
    // The package goes to the host's fake opener, so the message appears without an installer
    // being run.
    EXPECT_EQ(h.text(QStringLiteral("update-message")),
              QStringLiteral(
                  "Installer opened. Follow its steps. It quits Quillvoce before it installs the update."));
}

TEST_F(SetupWindowTest, DictionaryEntriesAreAddedAndDeleted) {
    host->open();
    auto& h = *host;
    EXPECT_TRUE(h.visible(QStringLiteral("dictionary-empty")));

    h.click(QStringLiteral("dictionary-add-new"));
    ASSERT_TRUE(h.visible(QStringLiteral("dictionary-field")));
    // Separators alone give no entry: "Add" stays disabled and Return leaves the line open.
    h.type(QStringLiteral(" , ;"));
    EXPECT_FALSE(h.enabled(QStringLiteral("dictionary-add")));
    QTest::keyClick(h.window.get(), Qt::Key_Return);
    EXPECT_TRUE(h.live->addingWord());
    EXPECT_EQ(h.prefs.dictionary(), QStringList());
    // Return in the field must not have run the Done callback either.
    EXPECT_EQ(h.doneCalls, 0);

    // Typed behind the separators already there. Commas and semicolons split, spaces and empty
    // parts fall away, and the second Anna is dropped, which leaves Anna and DeLuca.
    h.type(QStringLiteral("Anna, DeLuca; Anna"));
    EXPECT_TRUE(h.enabled(QStringLiteral("dictionary-add")));
    QTest::keyClick(h.window.get(), Qt::Key_Return);
    EXPECT_EQ(h.prefs.dictionary(), (QStringList{QStringLiteral("Anna"), QStringLiteral("DeLuca")}));
    EXPECT_FALSE(h.live->addingWord());
    EXPECT_EQ(h.live->newWord(), QString());
    EXPECT_FALSE(h.visible(QStringLiteral("dictionary-empty")));
    ASSERT_TRUE(h.savePicture(QStringLiteral("setup-dictionary")));

    // Of two equal entries, the first goes.
    h.prefs.setDictionary({QStringLiteral("Anna"), QStringLiteral("DeLuca"), QStringLiteral("Anna")});
    h.click(QStringLiteral("dictionary-delete-0"));
    EXPECT_EQ(h.prefs.dictionary(), (QStringList{QStringLiteral("DeLuca"), QStringLiteral("Anna")}));
}

TEST_F(SetupWindowTest, TheDictionaryStopsAtAHundredEntries) {
    host->open();
    auto& h = *host;
    QStringList words;
    for (int i = 0; i < 100; ++i) {
        words.append(QStringLiteral("Word%1").arg(i, 6, 10, QLatin1Char('0')));
    }
    h.prefs.setDictionary(words);
    EXPECT_FALSE(h.enabled(QStringLiteral("dictionary-add-new")));
    EXPECT_EQ(h.text(QStringLiteral("dictionary-note")),
              QStringLiteral("Only the first 50 words fit in a dictation. Delete words you no longer need."));

    words.removeLast();
    h.prefs.setDictionary(words);
    ASSERT_TRUE(h.enabled(QStringLiteral("dictionary-add-new")));
    h.click(QStringLiteral("dictionary-add-new"));
    // 99 entries leave room for one: Zürich makes it 100 and Quillvoce is left out, without the
    // whole input being refused.
    h.type(QStringLiteral("Zürich, Quillvoce"));
    h.click(QStringLiteral("dictionary-add"));
    ASSERT_EQ(h.prefs.dictionary().size(), 100);
    EXPECT_EQ(h.prefs.dictionary().last(), QStringLiteral("Zürich"));
    EXPECT_FALSE(h.enabled(QStringLiteral("dictionary-add-new")));
}

TEST_F(SetupWindowTest, SavingTheSliderSetsTheMicrophoneVolume) {
    const std::string source = test::SoundServer::defaultSource();
    // 65536 is full volume (100 %) to PulseAudio, which is why the slider has to start at 1.0. It
    // is set before open() so the window finds it.
    ASSERT_TRUE(test::SoundServer::setSourceVolume(source, 65536));
    host->open();
    auto& h = *host;
    QQuickItem& slider = h.item(QStringLiteral("volume-slider"));
    ASSERT_TRUE(h.visible(QStringLiteral("volume-slider")));
    EXPECT_DOUBLE_EQ(slider.property("value").toDouble(), 1.0);
    EXPECT_FALSE(h.enabled(QStringLiteral("volume-save")));

    // Dragging the slider only drafts the level.
    slider.setProperty("value", 0.634);
    // A Qt Quick slider sends moved only for a user's drag, not for a value set from code, so the
    // test sends it itself.
    QMetaObject::invokeMethod(&slider, "moved");
    EXPECT_EQ(h.text(QStringLiteral("volume-percent")), QStringLiteral("63%"));
    EXPECT_EQ(h.text(QStringLiteral("volume-message")),
              QStringLiteral("Unsaved change. Click Save to apply it."));
    EXPECT_EQ(test::SoundServer::sourceVolume(source), (std::vector<std::uint32_t>(2, 65536)));
    ASSERT_TRUE(h.enabled(QStringLiteral("volume-save")));
    ASSERT_TRUE(h.savePicture(QStringLiteral("setup-volume-unsaved")));

    h.click(QStringLiteral("volume-save"));
    EXPECT_EQ(h.text(QStringLiteral("volume-message")), SetupLiveState::savedMessage);
    // The server keeps whole steps, so 0.634 becomes about 41550 of 65536; the change may also
    // arrive late, hence the tolerance and the wait.
    ASSERT_TRUE(eventually([&] {
        const auto channels = test::SoundServer::sourceVolume(source);
        return !channels.empty() && std::abs(static_cast<double>(channels[0]) / 65536 - 0.634) < 0.01;
    }));
    EXPECT_FALSE(h.enabled(QStringLiteral("volume-save")));
    // The level is stored under the source's name as it was chosen, not as the server rounded it,
    // which is why the tolerance here is so small.
    const auto saved = h.defaults.dictionaryOfNumbers(MicrophoneVolume::savedLevelsKey);
    ASSERT_TRUE(saved.has_value());
    EXPECT_NEAR(saved->value(QString::fromStdString(source)), 0.634, 1e-9);
}

TEST_F(SetupWindowTest, PreferencesChangeTheStoreAndTheTexts) {
    host->open();
    auto& h = *host;
    h.click(QStringLiteral("fn-mode-toggle"));
    EXPECT_EQ(h.prefs.fnMode(), FnMode::toggle);
    EXPECT_EQ(h.text(QStringLiteral("header-instruction")),
              QStringLiteral("Press <b>Right Ctrl</b> once and speak. Press <b>Right Ctrl</b> again to "
                             "transcribe. Press <b>Esc</b> to cancel."));
    EXPECT_EQ(h.text(QStringLiteral("key-instruction")),
              QStringLiteral(
                  "Press <b>Right Ctrl</b> once and speak. Press <b>Right Ctrl</b> again to transcribe."));
    h.click(QStringLiteral("style-veryCasual"));
    EXPECT_EQ(h.prefs.style(), WritingStyle::veryCasual);
    EXPECT_EQ(h.text(QStringLiteral("style-summary")), QStringLiteral("No capitals and no punctuation."));
    h.click(QStringLiteral("side-left"));
    EXPECT_EQ(h.prefs.side(), OverlaySide::left);

    // Done both records that the setup is finished and calls the callback given to
    // SetupWindow::load() once.
    h.click(QStringLiteral("done"));
    EXPECT_TRUE(h.prefs.onboardingDone());
    EXPECT_EQ(h.doneCalls, 1);
}

// Where the keys reach Quillvoce only through the desktop's bindings (a Wayland session whose keyboards it
// cannot read), the preferences show the lines to bind for the chosen key and mode, and copy them.
TEST_F(SetupWindowTest, DesktopBindingsAreShownForTheChosenKeyAndCopied) {
    host->open();
    auto& h = *host;
    EXPECT_FALSE(h.visible(QStringLiteral("desktop-bindings-help")));
    // Stands in for such a session; refresh() makes the window ask again, since the answer on the
    // test desktop had hidden the help.
    h.live->keysOnlyThroughBindings = [] { return true; };
    h.live->refresh();
    ASSERT_TRUE(h.visible(QStringLiteral("desktop-bindings-help")));
    EXPECT_EQ(h.text(QStringLiteral("desktop-bindings")),
              QStringLiteral("bindsym --no-repeat Control_R exec quillvoce start\n"
                             "bindsym --release Control_R exec quillvoce stop\n"
                             "bindsym --no-repeat Ctrl+Alt+space exec quillvoce toggle\n"
                             "bindsym Ctrl+Alt+Escape exec quillvoce cancel"));
    ASSERT_TRUE(h.savePicture(QStringLiteral("setup-desktop-bindings")));
    h.click(QStringLiteral("fn-mode-toggle"));
    // Toggle mode needs one line for the key where hold mode had two, a press that starts and a
    // release that stops.
    EXPECT_TRUE(h.text(QStringLiteral("desktop-bindings"))
                    .startsWith(QStringLiteral("bindsym --no-repeat Control_R exec quillvoce toggle\n")));
    h.click(QStringLiteral("copy-bindings"));
    // Unlike the text shown, the copied text ends with a line break; the host's fake clipboard
    // receives it.
    EXPECT_EQ(h.clipboard.text(), "bindsym --no-repeat Control_R exec quillvoce toggle\n"
                                  "bindsym --no-repeat Ctrl+Alt+space exec quillvoce toggle\n"
                                  "bindsym Ctrl+Alt+Escape exec quillvoce cancel\n");
}

TEST_F(SetupWindowTest, RecentDictationsAreListedCopiedAndCleared) {
    auto& h = *host;
    // The history belongs to the host and not to the window, so entries can be added before
    // open().
    h.history.add("Please send the quarterly figures to Anna before the meeting on Friday, and ask her "
                  "whether the new numbers for the northern region are final.",
                  "Text Editor", DictationOutcome::pasted);
    h.history.add("Grüße aus Köln", "", DictationOutcome::notPasted);
    host->open();
    EXPECT_FALSE(h.visible(QStringLiteral("recent-empty")));
    EXPECT_EQ(h.item(QStringLiteral("recent-entries")).property("count").toInt(), 2);
    ASSERT_TRUE(h.savePicture(QStringLiteral("setup-recent-dictations")));
    // Rows count from the newest, so row 1 is the entry added first.
    h.click(QStringLiteral("recent-copy-1"));
    EXPECT_TRUE(h.clipboard.text().value_or("").starts_with("Please send the quarterly figures"));

    // What another program keeps shows at the window's next look at the desktop.
    DefaultsDatabase otherProcess(h.historyFile.filePath());
    DictationHistory(otherProcess, h.prefs).add("From the command line", "", DictationOutcome::pasted);
    h.live->refresh();
    EXPECT_TRUE(
        eventually([&] { return h.item(QStringLiteral("recent-entries")).property("count").toInt() == 3; }));

    h.click(QStringLiteral("recent-clear"));
    // Clearing removes the file itself and does not leave an empty list behind.
    EXPECT_FALSE(QFile::exists(h.historyFile.filePath()));
    EXPECT_TRUE(h.visible(QStringLiteral("recent-empty")));
    EXPECT_EQ(h.text(QStringLiteral("recent-empty")), QStringLiteral("No dictations yet."));
    EXPECT_FALSE(h.enabled(QStringLiteral("recent-clear")));

    h.click(QStringLiteral("keep-recent"));
    EXPECT_FALSE(h.prefs.keepRecentDictations());
    EXPECT_EQ(h.text(QStringLiteral("recent-empty")), QStringLiteral("Recent dictations are not kept."));
}

TEST_F(SetupWindowTest, TheAccessibilityRowSwitchesTheBusOn) {
    host->open();
    auto& h = *host;
    // This switches the bus of the whole desktop, not just something of this host, so the test
    // must leave it on.
    ASSERT_TRUE(test::setAccessibilityBus(false));
    // The next tick of the window's polling sees it.
    ASSERT_TRUE(eventually([&] { return h.visible(QStringLiteral("permission-accessibility-button")); }, 5));
    EXPECT_FALSE(h.live->axTrusted());
    EXPECT_TRUE(h.text(QStringLiteral("permission-accessibility-detail")).startsWith("Quillvoce cannot see"));
    // Kept and checked at the end: a failed assertion here would return while the bus is still
    // off.
    const bool pictured = h.savePicture(QStringLiteral("setup-accessibility-off"));

    h.click(QStringLiteral("permission-accessibility-button"));
    // Asked of the trust object itself, so the row's own state cannot vouch for the switch.
    const bool switchedOn = eventually([&] { return h.trust.isTrusted(); }, 5);
    if (!switchedOn) {
        test::setAccessibilityBus(true); // for the tests that follow
    }
    ASSERT_TRUE(switchedOn);
    EXPECT_TRUE(h.live->axTrusted());
    EXPECT_FALSE(h.visible(QStringLiteral("permission-accessibility-button")));
    EXPECT_EQ(h.text(QStringLiteral("permission-accessibility-detail")),
              QStringLiteral("Enables shortcuts and pasting in other apps."));
    EXPECT_TRUE(pictured);
}

// What assistive technologies (and the accessibility bus) see of the window: each control's name, by role.
std::multimap<QAccessible::Role, QString> accessibleControls(QWindow& window) {
    std::multimap<QAccessible::Role, QString> found;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        // Returning here skips the children of an invisible node too.
        if (node == nullptr || node->state().invisible) {
            return;
        }
        found.emplace(node->role(), node->text(QAccessible::Name));
        // A picker's inner text field is the picker's own.
        if (node->role() == QAccessible::ComboBox) {
            return;
        }
        for (int i = 0; i < node->childCount(); ++i) {
            walk(node->child(i));
        }
    };
    walk(QAccessible::queryAccessibleInterface(&window));
    return found;
}

TEST_F(SetupWindowTest, EveryControlHasAnAccessibleName) {
    ASSERT_TRUE(host->placeModel(WhisperModel::base));
    host->open();
    auto& h = *host;
    // Gives the list a row, so that Delete Anna exists to be found below.
    h.prefs.setDictionary({QStringLiteral("Anna")});
    const auto controls = accessibleControls(*h.window);
    std::set<QString> names;
    for (const auto& [role, name] : controls) {
        // Containers and plain texts may be nameless; only roles a user operates or reads a value
        // from are held to the rule.
        if (role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::ComboBox ||
            role == QAccessible::Slider || role == QAccessible::EditableText ||
            role == QAccessible::ProgressBar) {
            EXPECT_FALSE(name.isEmpty()) << "a control of role " << role << " has no name";
            names.insert(name);
        }
    }
    for (const char* expected :
         {"Download Quillvoce S", "Uninstall Quillvoce XS", "Delete Anna", "Test transcript",
          "Microphone input volume", "Recognition language", "Start Recording", "Done", "Hold to talk",
          "Very casual", "Check for Updates", "Add New Word"}) {
        // A set counts a name 0 or 1 times, so 1 means that at least one control has it. The model
        // names follow from base being the installed one: its row offers Uninstall, the small
        // one's Download.
        EXPECT_EQ(names.count(QString::fromUtf8(expected)), 1u) << expected;
    }
}

} // namespace
} // namespace quillvoce

namespace quillvoce {
namespace {

TEST(SetupWindowFrame, IsWhereItWasLeftAtTheNextRunUnlessNoScreenShowsIt) {
    test::HttpsTestServer* server = test::httpsServerWithTestModels();
    ASSERT_TRUE(server);
    test::SetupWindowHost h(*server);
    h.open();
    // The host's own window steps aside, so only the windows loaded below are on screen.
    h.window->hide();
    // Each call loads, shows and destroys a window over the same defaults, which is what one run
    // of the program leaves to the next. rememberFrameIn() comes before show(), so a stored frame
    // can apply from the first appearance.
    const auto windowOnce = [&h](const std::function<void(SetupWindow&)>& use) {
        Result<std::unique_ptr<SetupWindow>> loaded =
            SetupWindow::load(h.prefs, h.engine, *h.models, *h.coordinator, *h.updates, *h.live);
        ASSERT_TRUE(loaded.hasValue());
        SetupWindow& window = *loaded.value();
        window.rememberFrameIn(h.defaults);
        window.show();
        ASSERT_TRUE(test::eventually([&] { return window.isExposed(); }));
        use(window);
    };

    QRect left;
    windowOnce([&](SetupWindow& window) {
        window.setGeometry(QRect(150, 120, 600, 500));
        ASSERT_TRUE(test::eventually([&] { return window.geometry().size() == QSize(600, 500); }));
        // The window manager may move the window from the 150, 120 asked for, so what it really
        // got is kept and compared from here on.
        left = window.geometry();
        window.close();
    });
    // Read after the window is closed and destroyed, so the frame must have been stored by then;
    // for a window left at 150, 120 it reads "150 120 600 500".
    EXPECT_EQ(h.defaults.stringForKey(SetupWindow::frameKey),
              QStringLiteral("%1 %2 600 500").arg(left.x()).arg(left.y()));
    windowOnce([&](SetupWindow& window) {
        EXPECT_TRUE(test::eventually([&] { return window.geometry() == left; }))
            << window.geometry().x() << "," << window.geometry().y();
    });

    // A frame on a screen that is gone: the ideal size in the middle instead.
    h.defaults.setValue(SetupWindow::frameKey, QStringLiteral("-5000 -5000 600 500"));
    windowOnce([&](SetupWindow& window) { EXPECT_EQ(window.width(), SetupWindow::idealWidth); });
}

} // namespace
} // namespace quillvoce
