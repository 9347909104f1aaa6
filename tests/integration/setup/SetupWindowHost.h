/*
 * Puts a real settings window over services that a test can also reach directly, and drives it by
 * item name: look up, click, type, take a picture. The constructor only prepares the defaults, so
 * a test can plant models, settings or history before open() builds the store, the updates, the
 * coordinator, the live state and the window, in that order, because later ones are built from
 * earlier ones. The item helpers look in the window and so need open() first. Clicks scroll the
 * same flickable that the pictures page through.
 */
#pragma once

#include "FakeDictationServices.h"
#include "HttpsServerEnvironment.h"
#include "ManifestSigner.h"
#include "TestLoop.h"
#include "TestModels.h"
#include "WhisperStandIn.h"
#include "app/audio/AudioRecorder.h"
#include "app/dictation/SessionCoordinator.h"
#include "app/models/ModelStore.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "app/runtime/QtTimerSource.h"
#include "app/runtime/SystemClock.h"
#include "app/settings/DefaultsDatabase.h"
#include "app/settings/PreferencesStore.h"
#include "app/updates/UpdateService.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeFileOpener.h"
#include "platform/fake/FakeSystemBeep.h"
#include "platform/linux/atspi/AtspiTrust.h"
#include "platform/linux/pulse/PulseAudioInput.h"
#include "platform/linux/pulse/PulseInputVolume.h"
#include "platform/linux/pulse/PulseServer.h"
#include "ui/setup/SetupLiveState.h"
#include "ui/setup/SetupWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace quillvoce::test {

// The settings window on the test desktop with the program's real services behind it: the model store
// downloading from the HTTPS test server, the recorder and the input volume on the test sound server,
// the accessibility bus of the desktop, and a stand-in recogniser that hears "Hello from the test.".
class SetupWindowHost {
  public:
    explicit SetupWindowHost(HttpsTestServer& server) : server_(server) {
        // A test may set another address before open(), where the store is created.
        defaults.setValue(ModelStore::repositoryKey, server.url(QStringLiteral("static/")).toString());
    }

    // Builds the services and the window; models already in the models folder count as installed.
    void open() {
        models = std::make_unique<ModelStore>(modelsDir(), defaults, TestModels::catalog(),
                                              server_.trustingTestCa());
        updates = std::make_unique<UpdateService>(defaults, opener, clock, signer.publicKey(),
                                                  server_.trustingTestCa());
        // The recorder and the volume use the same PulseServer, while insertion and overlay are
        // fakes, so a dictation records real sound but types into no other program.
        coordinator = std::make_unique<SessionCoordinator>(SessionCoordinator::Services{
            engine, *models, prefs, defaults, trust, beep, clipboard, clock, timers, volume,
            std::make_unique<AudioRecorder>(std::make_shared<pulse::PulseAudioInput>(sound)),
            std::make_unique<FakeInsertion>(), std::make_unique<FakeOverlay>(), nullptr, &history});
        live = std::make_unique<SetupLiveState>(volume, trust, defaults);
        coordinator->onTestText = [this](const QString& text) { live->appendTestText(text); };
        Result<std::unique_ptr<SetupWindow>> loaded =
            SetupWindow::load(prefs, engine, *models, *coordinator, *updates, *live, [this] { ++doneCalls; });
        ASSERT_TRUE(loaded.hasValue()) << loaded.error().description.toStdString();
        window = std::move(loaded).value();
        window->show();
        // Clicks are aimed at item positions, so the window has to be on screen and laid out
        // before open() returns.
        EXPECT_TRUE(eventually([this] { return window->isExposed() && window->rootObject()->height() > 0; }))
            << "the settings window did not come up";
    }

    QString modelsDir() const { return root_.filePath(QStringLiteral("Models")); }

    // Puts a test model in place, as a finished download leaves it.
    bool placeModel(WhisperModel model) const {
        QDir().mkpath(modelsDir());
        QFile file(QDir(modelsDir()).filePath(TestModels::fileNameOf(model)));
        return file.open(QIODevice::WriteOnly) && file.write(TestModels::contents(model)) > 0;
    }

    // A name that is not found is recorded as a failure and the root item is returned, so the test
    // goes on to its other checks instead of crashing. Further answers for that name are then
    // about the root item.
    QQuickItem& item(const QString& name) const {
        QQuickItem* found = find(window->rootObject(), name);
        if (found == nullptr) {
            ADD_FAILURE() << "no item " << name.toStdString() << " in the settings window";
            return *window->rootObject();
        }
        return *found;
    }

    // Qt reports the effective state for both of these: an item inside a hidden or disabled parent
    // counts as hidden or disabled too.
    bool visible(const QString& name) const { return item(name).isVisible(); }
    bool enabled(const QString& name) const { return item(name).isEnabled(); }
    QString text(const QString& name) const { return item(name).property("text").toString(); }

    // A click in the middle of the item, scrolled into view first.
    void click(const QString& name) {
        QQuickItem& target = item(name);
        scrollTo(target);
        // Mapped after scrolling, since scrolling moves the item within the scene.
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          target.mapToScene(QPointF(target.width() / 2, target.height() / 2)).toPoint());
    }

    // Types the text into the control with the focus.
    void type(const QString& text) {
        // The events carry the text and key code 0, so characters without a key of their own, such
        // as ü, work too. sendEvent() delivers before it returns, so a check may follow at once.
        for (const QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QCoreApplication::sendEvent(window.get(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
            QCoreApplication::sendEvent(window.get(), &release);
        }
    }

    // Saves the whole content, scrolled through page by page, as one picture.
    bool savePicture(const QString& name) {
        settle(); // the column lays out what changed last
        QQuickItem* flickable = scroller()->property("contentItem").value<QQuickItem*>();
        const double contentHeight = flickable->property("contentHeight").toDouble();
        const double pageHeight = flickable->height();
        const qreal ratio = window->devicePixelRatio();
        // Sized in device pixels: at a ratio of 2, a content of 600 by 1000 gives 1200 by 2000.
        // With the ratio set on the image, the painter below still works in window units.
        QImage whole(QSize(window->width(), static_cast<int>(contentHeight)) * ratio, QImage::Format_RGB32);
        whole.setDevicePixelRatio(ratio);
        QPainter painter(&whole);
        // Pages are put together without the scroll bar, which would show once on each.
        item(QStringLiteral("scroll-bar")).setVisible(false);
        // The last page is pulled up to end with the content and may overlap the one before. With
        // a content of 1000 and pages of 400, top is 0, 400 and 600, then the loop ends; content
        // shorter than a page ends after the first round.
        for (double top = 0;; top = std::min(top + pageHeight, contentHeight - pageHeight)) {
            flickable->setProperty("contentY", top);
            settle();
            painter.drawImage(QPointF(0, top), window->grabWindow());
            if (top >= contentHeight - pageHeight) {
                break;
            }
        }
        painter.end();
        item(QStringLiteral("scroll-bar")).setVisible(true);
        flickable->setProperty("contentY", 0);
        const QString dir = QStringLiteral(QUILLVOCE_ARTIFACT_DIR);
        QDir().mkpath(dir);
        return whole.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Declared first, so the folder exists before the files placed in it and is removed after the
    // members that use them are gone.
    QTemporaryDir root_;
    DefaultsDatabase defaults{root_.filePath(QStringLiteral("defaults.json"))};
    PreferencesStore prefs{defaults};
    DefaultsDatabase historyFile{root_.filePath(QStringLiteral("history.json"))};
    DictationHistory history{historyFile, prefs};
    WhisperStandIn standIn{QStringLiteral("printf 'Hello from the test.' > \"$out.txt\"")};
    WhisperCLIEngine engine{standIn.program()};
    SystemClock clock;
    QtTimerSource timers;
    std::shared_ptr<pulse::PulseServer> sound = std::make_shared<pulse::PulseServer>();
    std::shared_ptr<pulse::PulseInputVolume> volume = std::make_shared<pulse::PulseInputVolume>(sound);
    atspi::AtspiTrust trust;
    FakeSystemBeep beep;
    FakeClipboard clipboard;
    FakeFileOpener opener;
    // Releases are signed with a key of the test's own.
    ManifestSigner signer;
    // Empty until open(). Members are destroyed in reverse order, so the window goes first and the
    // store last of these five, and none outlives what it was built from.
    std::unique_ptr<ModelStore> models;
    std::unique_ptr<UpdateService> updates;
    std::unique_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<SetupLiveState> live;
    std::unique_ptr<SetupWindow> window;
    int doneCalls = 0;

  private:
    // Depth first through the visual children, hidden ones included; with a repeated name the
    // first match wins.
    static QQuickItem* find(QQuickItem* item, const QString& name) {
        if (item->objectName() == name) {
            return item;
        }
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = find(child, name)) {
                return found;
            }
        }
        return nullptr;
    }

    QQuickItem* scroller() const { return &item(QStringLiteral("scroller")); }

    // Aims to put the target a third of a page below the top, within the scrollable range. With a
    // page of 600, a content of 1200 and the target at 900, 700 is cut to 600. The inner max keeps
    // the upper bound from going below 0, which std::clamp() does not allow.
    void scrollTo(QQuickItem& target) {
        QQuickItem* flickable = scroller()->property("contentItem").value<QQuickItem*>();
        QQuickItem* content = &item(QStringLiteral("content"));
        const double top = target.mapToItem(content, QPointF(0, 0)).y();
        const double maxY = flickable->property("contentHeight").toDouble() - flickable->height();
        flickable->setProperty("contentY",
                               std::clamp(top - flickable->height() / 3, 0.0, std::max(0.0, maxY)));
        settle();
    }

    // Lets the window draw what changed.
    static void settle() {
        // Runs the event loop for 150 ms, so timers, network and sound events that are due are
        // handled meanwhile too.
        TestLoop loop;
        QTimer::singleShot(150, [&] { loop.quit(); });
        loop.run();
    }

    HttpsTestServer& server_;
};

} // namespace quillvoce::test
