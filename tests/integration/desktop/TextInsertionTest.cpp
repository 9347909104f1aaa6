/*
 * Runs the insertion of a transcript end to end on a live X desktop, against a small Qt target, a
 * GTK editor and three terminals. A typical test puts known content on the clipboard, brings a
 * target to the front, inserts, and then compares the outcome, the lines the target printed and
 * the clipboard afterwards. The order matters: the old content and the focus have to be in place
 * before the insertion begins. Clipboard, focus, locks and keyboard layout belong to the X server
 * and outlive a test, so a test that changes the locks or the layout sets them back.
 */
#include "DesktopApps.h"
#include "ScopedEnvironmentVariable.h"
#include "XTestKeyboard.h"
#include "platform/linux/x11/X11KeyListener.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace quillvoce {
namespace {

using Outcome = TextInsertion::Outcome;
using test::clipboardAs;
using test::LaunchedApp;
using test::RealDesktop;

const QString textTarget = QStringLiteral(QUILLVOCE_TEXT_TARGET);
const QString targetName = QStringLiteral("Text Target");

// Our own Qt application, focused on one of its fields.
std::unique_ptr<LaunchedApp> startTarget(RealDesktop& desktop, QStringList options = {}) {
    // Waits for the target's own ready line and then for its window in front, as text inserted
    // earlier could miss the field. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value; a target that failed to start is still returned.
    auto app = std::make_unique<LaunchedApp>(textTarget, options);
    EXPECT_TRUE(test::eventually([&] { return app->printed(QStringLiteral("ready")); }));
    EXPECT_TRUE(app->frontmost(desktop.windows));
    return app;
}

// An ASSERT in here leaves only this function, so the calling test goes on with its other checks
// after an insertion that never ended.
void expectResult(const std::optional<TextInsertion::Result>& result, Outcome outcome, const QString& name) {
    ASSERT_TRUE(result.has_value()) << "the insertion never ended";
    EXPECT_EQ(static_cast<int>(result->outcome), static_cast<int>(outcome));
    EXPECT_EQ(result->appName, name);
}

// The user's clipboard as another application offers it: several types at once.
const ClipboardContents usersClipboard{{"text/html", "<p>Meeting at <b>ten</b></p>"},
                                       {"text/plain", "Meeting at ten"},
                                       {"image/png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}};

TEST(TextInsertion, InsertsIntoAQtFieldThroughItsEditMenuAndPutsTheClipboardBack) {
    RealDesktop desktop;
    x11::XcbClipboard user;
    // Offered before the insertion starts, since this is the content that has to be there again at
    // the end.
    ASSERT_TRUE(user.write(usersClipboard));
    const auto target = startTarget(desktop);
    const std::optional<InsertionTarget> captured = desktop.service.captureTarget();
    ASSERT_TRUE(captured.has_value());
    EXPECT_EQ(captured->pid, target->pid());
    EXPECT_EQ(captured->appName, targetName);
    ASSERT_TRUE(captured->windowFrame.has_value());
    EXPECT_GE(captured->windowFrame->width(), 480) << "the window with its frame";
    EXPECT_GT(captured->windowFrame->height(), 200) << "the window with its title bar";
    // Where the window is: its own area, as the X server places it, lies within the frame, under the title
    // bar.
    const QString window =
        QString::fromUtf8(test::runXClient(QStringLiteral("xdotool"),
                                           {QStringLiteral("search"), QStringLiteral("--pid"),
                                            QString::number(target->pid()), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral(".")})
                              .value_or(QByteArray()))
            .section(QLatin1Char('\n'), 0, 0);
    // Each line of xwininfo is cut at its first colon: "Absolute upper-left X:  12" becomes that
    // label with the value 12. Lines whose rest is not a number are stored as 0 and are not looked
    // up.
    QHash<QString, int> inner;
    for (const QString& line :
         QString::fromUtf8(test::runXClient(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
                               .value_or(QByteArray()))
             .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        inner.insert(line.section(QLatin1Char(':'), 0, 0).trimmed(),
                     line.section(QLatin1Char(':'), 1).toInt());
    }
    // The default -1 stands for a line that was not printed, so that the check on x fails then,
    // while a window at the very left edge has 0 and passes.
    const int x = inner.value(QStringLiteral("Absolute upper-left X"), -1);
    const int y = inner.value(QStringLiteral("Absolute upper-left Y"), -1);
    ASSERT_GE(x, 0);
    const QRectF frame = *captured->windowFrame;
    // The left side may coincide with the window's own area, as a frame can have no border there,
    // but the top has to be strictly higher because of the title bar. With x = 100 and a width of
    // 480 the frame must reach at least to 580.
    EXPECT_LE(frame.left(), x);
    EXPECT_LT(frame.top(), y);
    EXPECT_GE(frame.left() + frame.width(), x + inner.value(QStringLiteral("Width")));
    EXPECT_GE(frame.top() + frame.height(), y + inner.value(QStringLiteral("Height")));

    expectResult(desktop.insert(QStringLiteral("Grüße aus Köln.")), Outcome::inserted, targetName);
    // The target prints which way a paste came. The menu line together with the missing key line
    // shows that the Edit menu did it and no keystroke followed.
    EXPECT_TRUE(target->printed(QStringLiteral("paste menu"))) << target->lines().join('\n').toStdString();
    EXPECT_FALSE(target->printed(QStringLiteral("paste key")));
    EXPECT_TRUE(target->printed(QStringLiteral("text plain Grüße aus Köln.")));
    // Every type is compared by itself, since putting back the plain text alone would lose the
    // user's HTML and image.
    for (const ClipboardEntry& entry : usersClipboard) {
        EXPECT_EQ(clipboardAs(QString::fromStdString(entry.type)), QByteArray::fromStdString(entry.bytes))
            << entry.type;
    }
    const QByteArray targets = clipboardAs(QStringLiteral("TARGETS")).value_or("-");
    // Clipboard managers leave an offer with such a hint out of their history, which must not
    // happen to the user's own copy.
    EXPECT_FALSE(targets.contains("passwordManagerHint"))
        << "the user's types only: " << targets.toStdString();
    test::screenshot(QStringLiteral("insertion-qt-field"));
}

TEST(TextInsertion, InsertsIntoAGtkEditor) {
    RealDesktop desktop;
    ASSERT_TRUE(
        test::offerFromAnotherClient(QStringLiteral("text/plain"), QByteArrayLiteral("old clipboard")));
    // With this option Mousepad stays a process of its own and does not hand over to one already
    // running, so the pid used below is that of the window.
    LaunchedApp mousepad(QStringLiteral("mousepad"), {QStringLiteral("--disable-server")});
    ASSERT_TRUE(mousepad.frontmost(desktop.windows));

    expectResult(desktop.insert(QStringLiteral("Dictated into GTK.")), Outcome::inserted,
                 QStringLiteral("Mousepad"));
    // Mousepad prints nothing about its text, so the field is read through the accessibility bus,
    // again and again until it holds exactly the transcript.
    EXPECT_TRUE(test::eventually([&] {
        const auto field = desktop.accessibility.focusedElement(mousepad.pid());
        return field && desktop.accessibility.text(*field) == "Dictated into GTK.";
    })) <<
        [&] {
            // Runs only when the check has failed, and then describes the focused element by path,
            // role and text, with a question mark for what cannot be read.
            const auto field = desktop.accessibility.focusedElement(mousepad.pid());
            return field ? field->path + " " + desktop.accessibility.role(*field).value_or("?") + " '" +
                               desktop.accessibility.text(*field).value_or("?") + "'"
                         : std::string("no focused element");
        }();
    EXPECT_EQ(clipboardAs(QStringLiteral("text/plain")), QByteArrayLiteral("old clipboard"));
    test::screenshot(QStringLiteral("insertion-gtk-mousepad"));
}

TEST(TextInsertion, ReportsPastedWhenTheFieldRewritesTheText) {
    RealDesktop desktop;
    const auto target = startTarget(desktop, {QStringLiteral("--focus"), QStringLiteral("reformat")});
    // The field turns "Quiet words." into "QUIET WORDS.": the text has arrived, but the field does
    // not hold the transcript as it was sent. That counts as pasted, not as inserted.
    expectResult(desktop.insert(QStringLiteral("Quiet words.")), Outcome::pasted, targetName);
    EXPECT_TRUE(target->printed(QStringLiteral("text reformat QUIET WORDS.")));
}

TEST(TextInsertion, RefusesAPasswordFieldAndAGrabbedKeyboardWithoutTouchingTheClipboard) {
    RealDesktop desktop;
    x11::XcbClipboard user;
    ASSERT_TRUE(user.write(usersClipboard));
    // Taken after the user's own write, so that any later change of owner, even one that puts the
    // same content back, shows as a different count.
    const std::int64_t changes = desktop.clipboard.changeCount();
    {
        const auto target = startTarget(desktop, {QStringLiteral("--focus"), QStringLiteral("password")});
        expectResult(desktop.insert(QStringLiteral("hunter2")), Outcome::secureInput, targetName);
        EXPECT_FALSE(target->printed(QStringLiteral("paste menu")));
    }
    {
        const auto target = startTarget(desktop);
        // Another client holds the keyboard, as a password prompt does.
        const auto prompt = x11::XcbConnection::open();
        xcb_connection_t* c = prompt->get();
        // The grab belongs to this second connection and lasts until it is closed at the end of
        // the block, thus during the whole insertion.
        const auto grab =
            x11::xcbReply(xcb_grab_keyboard_reply(c,
                                                  xcb_grab_keyboard(c, 0, prompt->root(), XCB_CURRENT_TIME,
                                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                                  nullptr));
        // A reply alone does not mean that the grab was granted. Without the status check a
        // refused grab would leave the keyboard free and the refusal below untested.
        ASSERT_TRUE(grab && grab->status == XCB_GRAB_STATUS_SUCCESS);
        expectResult(desktop.insert(QStringLiteral("hunter2")), Outcome::secureInput, targetName);
        EXPECT_FALSE(target->printed(QStringLiteral("paste menu")));
    }
    // Content and count are both needed: equal content alone would also be found after a write of
    // the transcript and a restore.
    EXPECT_EQ(desktop.clipboard.changeCount(), changes);
    EXPECT_EQ(desktop.clipboard.read(1 << 20), usersClipboard);
}

// Whether some client holds the keyboard, as seen from a connection that holds nothing.
bool keyboardHeld() {
    const auto x = x11::XcbConnection::open();
    xcb_connection_t* c = x->get();
    // The window is never mapped, so asking cannot take the keyboard. X answers "already grabbed"
    // when another client holds it and otherwise "not viewable", which counts as not held, as does
    // a missing reply.
    const xcb_window_t unmapped = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, unmapped, x->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const auto grab = x11::xcbReply(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, unmapped, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    return grab && grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

TEST(TextInsertion, OnlyAnotherProgramsHoldOnTheKeyboardIsAPasswordPromptAndAskingTakesNothing) {
    RealDesktop desktop;
    const auto target = startTarget(desktop);
    // Focus events of the focused window, as the application itself gets them.
    const auto watcher = x11::XcbConnection::open();
    const std::uint32_t focusEvents = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(watcher->get(),
                                 static_cast<xcb_window_t>(desktop.windows.frontmost()->window),
                                 XCB_CW_EVENT_MASK, &focusEvents);
    // A round trip: the server handles the requests of a connection in order, so once this reply
    // is here the watcher is sure to receive focus events. The reply itself is of no interest and
    // is freed at once.
    free(xcb_get_input_focus_reply(watcher->get(), xcb_get_input_focus(watcher->get()), nullptr));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(desktop.keyboard.secureInputEnabled());
    }
    // A second round trip. Events the server sent to the watcher before this reply are queued when
    // it arrives, so the loop below can poll without waiting.
    free(xcb_get_input_focus_reply(watcher->get(), xcb_get_input_focus(watcher->get()), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(watcher->get())) {
        // The top bit marks events sent by another client with SendEvent; without it the type
        // compares with the plain constants.
        const std::uint8_t type = event->response_type & 0x7f;
        // An ordinary change of focus has the normal mode and is let pass; a grab and its end
        // carry modes of their own. Focus-in and focus-out events have the same layout, so one
        // cast serves both.
        EXPECT_FALSE((type == XCB_FOCUS_OUT || type == XCB_FOCUS_IN) &&
                     reinterpret_cast<xcb_focus_out_event_t*>(event)->mode != XCB_NOTIFY_MODE_NORMAL)
            << "the application lost the keyboard to the question";
        free(event);
    }

    // A menu of Quillvoce's own that is open holds the keyboard.
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Settings\u2026"));
        menu.popup(QPoint(200, 200));
        // The hold is established first, because with a free keyboard the next check would pass
        // without having tested anything.
        ASSERT_TRUE(test::eventually([] { return keyboardHeld(); })) << "the menu took the keyboard";
        EXPECT_FALSE(desktop.keyboard.secureInputEnabled());
        menu.close();
    }
    // So does the Control-Alt-Space grab of its shortcut listener while Space is down.
    {
        x11::X11KeyListener listener;
        std::atomic<bool> chordTaken = false;
        ASSERT_TRUE(listener.start({[](const KeyEvent&) {}, [] {},
                                    [&chordTaken](Key key, bool taken) {
                                        if (key == Key::space) {
                                            chordTaken = taken;
                                        }
                                    }}));
        // Typing has to wait until the listener reports Space as taken, or the chord would reach
        // the focused window and no grab would become active.
        ASSERT_TRUE(test::eventually([&] { return chordTaken.load(); }));
        test::XTestKeyboard typing;
        // The modifiers go down before Space, as the grab starts with the press of Space while
        // both are held. It ends with the release of Space, hence the reverse order below.
        typing.press(XK_Control_L);
        typing.press(XK_Alt_L);
        typing.press(XK_space);
        ASSERT_TRUE(test::eventually([] { return keyboardHeld(); })) << "the chord's grab is active";
        EXPECT_FALSE(desktop.keyboard.secureInputEnabled());
        typing.release(XK_space);
        typing.release(XK_Alt_L);
        typing.release(XK_Control_L);
        // While the chord's grab lasts, the prompt's request further down would be refused as
        // already grabbed.
        ASSERT_TRUE(test::eventually([] { return !keyboardHeld(); }));
    }
    // Another program's hold is a password prompt's.
    const auto prompt = x11::XcbConnection::open();
    const auto grab = x11::xcbReply(
        xcb_grab_keyboard_reply(prompt->get(),
                                xcb_grab_keyboard(prompt->get(), 0, prompt->root(), XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr));
    ASSERT_TRUE(grab && grab->status == XCB_GRAB_STATUS_SUCCESS);
    EXPECT_TRUE(desktop.keyboard.secureInputEnabled());
    // The watcher above would have seen a grab: here the application loses the keyboard to the prompt.
    EXPECT_TRUE(test::eventually([&] {
        // The queue is emptied even after the loss has been found, so that each event taken from
        // it is also freed.
        bool lost = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(watcher->get())) {
            lost = lost || ((event->response_type & 0x7f) == XCB_FOCUS_OUT &&
                            reinterpret_cast<xcb_focus_out_event_t*>(event)->mode == XCB_NOTIFY_MODE_GRAB);
            free(event);
        }
        return lost;
    }));
}

TEST(TextInsertion, ThePasteWaitsForEveryModifierTheUserHoldsButNotForTheLocks) {
    RealDesktop desktop;
    test::XTestKeyboard typing;
    // The second value tells whether the paste has to wait for the key. Caps Lock and Num Lock
    // stay on after their release, so waiting for them could last for ever.
    const std::pair<xcb_keysym_t, bool> keys[] = {
        {XK_Shift_L, true},          {XK_Control_R, true},  {XK_Alt_L, true},    {XK_Super_L, true},
        {XK_ISO_Level3_Shift, true}, {XK_Caps_Lock, false}, {XK_Num_Lock, false}};
    for (const auto& [key, waits] : keys) {
        SCOPED_TRACE(key);
        if (!typing.keycodeOf(key)) {
            continue; // not on this keyboard layout
        }
        typing.press(key);
        // For a lock the expected value is false, which is reached only when the full two seconds
        // pass without the key being reported as held.
        EXPECT_EQ(test::eventually([&] { return desktop.keyboard.modifiersHeld(); }, 2), waits);
        typing.release(key);
        EXPECT_TRUE(test::eventually([&] { return !desktop.keyboard.modifiersHeld(); }));
        // Pressing and releasing a lock key switches the lock on, so a second tap is needed before
        // the next key and the next test.
        if (key == XK_Caps_Lock || key == XK_Num_Lock) {
            typing.tap(key, 10); // the lock off again
        }
    }
}

TEST(TextInsertion, ADisabledPasteItemFailsWithoutAKeystroke) {
    RealDesktop desktop;
    ASSERT_TRUE(
        test::offerFromAnotherClient(QStringLiteral("text/plain"), QByteArrayLiteral("old clipboard")));
    const auto target = startTarget(desktop, {QStringLiteral("--paste-disabled")});
    // A Paste item that is there but disabled settles the matter: the insertion fails and does not
    // try the paste keys instead.
    expectResult(desktop.insert(QStringLiteral("Not pasted.")), Outcome::failed, targetName);
    // The condition never holds, so this simply lets a full second pass before the absence of a
    // paste is checked.
    test::eventually([] { return false; }, 1); // a keystroke would have arrived by now
    EXPECT_FALSE(target->printed(QStringLiteral("paste key")));
    EXPECT_FALSE(target->printed(QStringLiteral("paste menu")));
    EXPECT_EQ(clipboardAs(QStringLiteral("text/plain")), QByteArrayLiteral("old clipboard"));
}

TEST(TextInsertion, ATargetThatReadsTwoSecondsLateStillGetsTheTranscript) {
    RealDesktop desktop;
    ASSERT_TRUE(
        test::offerFromAnotherClient(QStringLiteral("text/plain"), QByteArrayLiteral("old clipboard")));
    const auto target = startTarget(desktop, {QStringLiteral("--read-delay"), QStringLiteral("2000")});
    // The target reads the clipboard 2000 ms after the paste. Were the old content put back before
    // that, the field would get "old clipboard" instead of the transcript.
    expectResult(desktop.insert(QStringLiteral("Late but right.")), Outcome::inserted, targetName);
    EXPECT_TRUE(target->printed(QStringLiteral("text plain Late but right.")));
    EXPECT_EQ(clipboardAs(QStringLiteral("text/plain")), QByteArrayLiteral("old clipboard"));
}

TEST(TextInsertion, KeepsACopyMadeDuringTheWait) {
    RealDesktop desktop;
    ASSERT_TRUE(
        test::offerFromAnotherClient(QStringLiteral("text/plain"), QByteArrayLiteral("old clipboard")));
    const auto target = startTarget(desktop);
    QTimer copy;
    copy.setSingleShot(true);
    QObject::connect(&copy, &QTimer::timeout, [] {
        test::offerFromAnotherClient(QStringLiteral("text/plain"), QByteArrayLiteral("copied meanwhile"));
    });
    // Started before the insertion, so that the copy falls into its wait. The newer copy then has
    // to stay: neither the transcript nor "old clipboard" may replace it.
    copy.start(300);
    expectResult(desktop.insert(QStringLiteral("Hello.")), Outcome::inserted, targetName);
    EXPECT_EQ(clipboardAs(QStringLiteral("text/plain")), QByteArrayLiteral("copied meanwhile"));
}

TEST(TextInsertion, PutsBackAnEmptyClipboardAndUpTo64MiBByteForByte) {
    RealDesktop desktop;
    const auto target = startTarget(desktop);
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::size_t bytes; // 0: an empty clipboard
        bool restored;
    };
    // The limit includes its last byte: 64 * 1024 * 1024 = 67,108,864 bytes come back, one byte
    // more does not.
    for (const Case& c : {Case{"empty", 0, true}, Case{"64 MiB", 67'108'864, true},
                          Case{"64 MiB and one byte", 67'108'865, false}}) {
        SCOPED_TRACE(c.name);
        x11::XcbClipboard user;
        std::string big;
        if (c.bytes == 0) {
            ASSERT_TRUE(user.write({}));
        } else {
            big.resize(c.bytes);
            for (std::size_t i = 0; i < big.size(); ++i) {
                // The first term repeats every 256 bytes and the second adds one after every 4093,
                // so that lost or swapped chunks show. Bytes 0 and 256 are both 0, but byte 4096
                // is 28672 + 1, which is 1 in its low eight bits.
                big[i] = static_cast<char>(i * 7 + i / 4093);
            }
            // From another program, which sends it in chunks.
            QFile file(dir.filePath(QStringLiteral("big")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(big.data(), static_cast<qint64>(big.size()));
            file.close();
            ASSERT_TRUE(
                test::runXClient(QStringLiteral("sh"),
                                 {QStringLiteral("-c"), QStringLiteral("xclip -selection clipboard -t "
                                                                       "application/octet-stream -i < '%1'")
                                                            .arg(file.fileName())}));
        }
        expectResult(desktop.insert(QStringLiteral("Sized.")), Outcome::inserted, targetName);
        if (c.bytes == 0) {
            EXPECT_EQ(desktop.clipboard.read(1 << 20), ClipboardContents{});
        } else if (c.restored) {
            const auto back = clipboardAs(QStringLiteral("application/octet-stream"));
            ASSERT_TRUE(back.has_value());
            // The sizes are compared first, as std::equal reads as many bytes of the second range
            // as the first one has. A plain EXPECT_EQ would print up to 64 MiB on a failure.
            EXPECT_TRUE(back->size() == static_cast<qsizetype>(big.size()) &&
                        std::equal(back->begin(), back->end(), big.begin()));
        } else {
            // The insertion itself succeeds even here; only the old content is given up.
            EXPECT_EQ(clipboardAs(QStringLiteral("UTF8_STRING")), QByteArrayLiteral("Sized."))
                << "the transcript stays";
        }
    }
}

TEST(TextInsertion, QuillvocesOwnWindowFailsAsQuillvoce) {
    RealDesktop desktop;
    QWindow own;
    own.resize(300, 200);
    own.show();
    own.requestActivate();
    // Waits until the window manager has really put this process in front, otherwise the insertion
    // could go to whatever was there before.
    ASSERT_TRUE(test::eventually([&] {
        const auto application = desktop.windows.frontmost();
        return application && application->pid == QCoreApplication::applicationPid();
    }));
    expectResult(desktop.insert(QStringLiteral("Hello.")), Outcome::failed, QStringLiteral("Quillvoce"));
}

TEST(TextInsertion, WithoutAnXServerNothingIsPastedAndTheOutcomeSaysSo) {
    // As in a native Wayland session: no window of another application is in reach.
    const test::ScopedEnvironmentVariable noDisplay("DISPLAY", std::nullopt);
    // Created after DISPLAY has been removed, so its parts find no server, and destroyed before
    // the variable is set again.
    RealDesktop desktop;
    expectResult(desktop.insert(QStringLiteral("Hello.")), Outcome::failed, QStringLiteral("Quillvoce"));
    EXPECT_EQ(desktop.service.captureTarget(), std::nullopt);
    EXPECT_FALSE(desktop.clipboard.writeText("Hello."));
    EXPECT_FALSE(desktop.keyboard.sendPaste(PasteGesture::controlV));
}

TEST(TextInsertion, PastesUnderGermanRussianAndDvorakLayouts) {
    RealDesktop desktop;
    struct Layout {
        QStringList setxkbmap;
        QString text;
    };
    const std::vector<Layout> layouts{
        {{QStringLiteral("de")}, QStringLiteral("Deutsch")},
        // Russian in use beside a Latin layout, first or second: the Latin layout's V.
        {{QStringLiteral("-layout"), QStringLiteral("ru,us")}, QStringLiteral("Russian first")},
        {{QStringLiteral("-layout"), QStringLiteral("us,ru")}, QStringLiteral("Russian second")},
        {{QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
          QStringLiteral("dvorak")},
         QStringLiteral("Dvorak")},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.setxkbmap.join(' ').toStdString());
        ASSERT_TRUE(test::runXClient(QStringLiteral("setxkbmap"), layout.setxkbmap));
        // Compares whole arguments, so only the "us,ru" entry matches. Layouts count from 0, which
        // makes 1 the Russian one.
        if (layout.setxkbmap.contains(QStringLiteral("us,ru"))) {
            // The second layout in use, as after the user switched to it.
            ASSERT_TRUE(test::XTestKeyboard().useLayout(1));
        }
        // Without a menu only the keystroke can paste, and only the keystroke depends on where the
        // layout has its V.
        const auto target = startTarget(desktop, {QStringLiteral("--no-menu")});
        expectResult(desktop.insert(layout.text), Outcome::inserted, targetName);
        EXPECT_TRUE(target->printed(QStringLiteral("paste key")));
        EXPECT_TRUE(target->printed(QStringLiteral("text plain ") + layout.text));
    }
    // The layout belongs to the X server, so without this the tests that follow would type under
    // Dvorak.
    ASSERT_TRUE(
        test::runXClient(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}));
}

TEST(TextInsertion, ATerminalGetsOneLineThroughItsOwnPasteKeysAndBothSelectionsComeBack) {
    // Without its menu bar LXTerminal has no Edit > Paste item: the keystroke is what pastes.
    QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/lxterminal"));
    QFile config(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/lxterminal/lxterminal.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[general]\nhidemenubar=true\n");
    config.close();
    struct Terminal {
        QString program;
        QStringList options;
        QString name;
        bool accessible;
    };
    // LXTerminal (VTE) binds Control+Shift+V to the clipboard; xterm and URxvt bind Shift+Insert to PRIMARY.
    const std::vector<Terminal> terminals{
        {QStringLiteral("lxterminal"), {QStringLiteral("--no-remote")}, QStringLiteral("LXTerminal"), true},
        {QStringLiteral("xterm"), {}, QStringLiteral("XTerm"), false},
        {QStringLiteral("urxvt"), {}, QStringLiteral("Rxvt Color Unicode Terminal"), false},
    };
    for (const Terminal& t : terminals) {
        SCOPED_TRACE(t.program.toStdString());
        RealDesktop desktop;
        // Clipboard and primary selection get different texts, so that one put back in place of
        // the other would be noticed.
        ASSERT_TRUE(
            test::offerFromAnotherClient(QStringLiteral("text/plain"), QByteArrayLiteral("old clipboard")));
        ASSERT_TRUE(test::offerFromAnotherClient(
            QStringLiteral("UTF8_STRING"), QByteArrayLiteral("old selection"), QStringLiteral("primary")));
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("line"));
        // The shell reads one line unchanged, without trimming blanks or interpreting backslashes,
        // and writes it only after Return. The sleep keeps the window open while the results are
        // checked.
        LaunchedApp terminal(t.program,
                             t.options +
                                 QStringList{QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                             QStringLiteral("IFS= read -r line; printf %s \"$line\" > %1; "
                                                            "sleep 30")
                                                 .arg(output)});
        ASSERT_TRUE(terminal.frontmost(desktop.windows, t.accessible));
        test::eventually([] { return false; }, 1); // the shell reads its terminal by now

        // The line breaks between the words become a single space and the last one is dropped: "ls
        // -la\n\nrm x\n" arrives as "ls -la rm x". A line break left in would end the line at
        // once, as Return does.
        expectResult(desktop.insert(QStringLiteral("ls -la\n\nrm x\n")), Outcome::pasted, t.name);
        test::screenshot(QStringLiteral("insertion-terminal-") + t.program);
        // Nothing ran: the line waits for the user's Return.
        EXPECT_FALSE(QFile::exists(output));
        ASSERT_TRUE(
            test::runXClient(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}));
        // The redirection creates the file before printf fills it, so its existence alone is not
        // enough.
        ASSERT_TRUE(test::eventually([&] { return QFile::exists(output) && QFile(output).size() > 0; }));
        QFile line(output);
        ASSERT_TRUE(line.open(QIODevice::ReadOnly));
        EXPECT_EQ(line.readAll(), QByteArrayLiteral("ls -la rm x"));
        EXPECT_EQ(clipboardAs(QStringLiteral("text/plain")), QByteArrayLiteral("old clipboard"));
        EXPECT_EQ(clipboardAs(QStringLiteral("UTF8_STRING"), QStringLiteral("primary")),
                  QByteArrayLiteral("old selection"));
    }
}

TEST(TextInsertion, AHungClipboardOwnerOrApplicationOnlyDelaysTheOutcome) {
    RealDesktop desktop;
    // The main thread keeps turning meanwhile: the longest gap between two ticks.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    // restart() returns the time since the previous tick and begins the next measurement. With a
    // tick every 20 ms, a blocked main thread shows as one long gap.
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    {
        SCOPED_TRACE("hung clipboard owner");
        QProcess owner;
        // With -quiet xclip stays in the foreground, so the process stopped below is the one that
        // owns the clipboard and not a parent that has already left.
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-i"), QStringLiteral("-quiet")});
        ASSERT_TRUE(owner.waitForStarted());
        owner.write("stuck");
        owner.closeWriteChannel();
        // xclip has to own the clipboard before it is stopped. From then on it remains the owner
        // but answers no request for its content.
        ASSERT_TRUE(test::eventually(
            [] { return clipboardAs(QStringLiteral("UTF8_STRING")) == QByteArrayLiteral("stuck"); }));
        ::kill(static_cast<pid_t>(owner.processId()), SIGSTOP);
        const auto target = startTarget(desktop);
        QElapsedTimer elapsed;
        elapsed.start();
        sinceTick.start();
        tick.start(20);
        expectResult(desktop.insert(QStringLiteral("Despite the owner.")), Outcome::inserted, targetName);
        tick.stop();
        EXPECT_LT(elapsed.elapsed(), 4000);
        EXPECT_LT(longestGap, 250);
        EXPECT_TRUE(target->printed(QStringLiteral("text plain Despite the owner.")));
        ::kill(static_cast<pid_t>(owner.processId()), SIGCONT);
        owner.kill();
        owner.waitForFinished();
    }
    {
        SCOPED_TRACE("hung application");
        const auto target = startTarget(desktop);
        target->hang();
        QElapsedTimer elapsed;
        elapsed.start();
        // Cleared and timed anew right before the insertion, so that neither the first case nor
        // the start of this target counts as a gap.
        longestGap = 0;
        sinceTick.start();
        tick.start(20);
        // A stopped application cannot confirm that the text is in its field, so the best that can
        // be reported is pasted.
        expectResult(desktop.insert(QStringLiteral("To a hung one.")), Outcome::pasted, targetName);
        tick.stop();
        // One accessibility time-out, then the keystroke, and at most five seconds for the target to read.
        EXPECT_LT(elapsed.elapsed(), 7000);
        EXPECT_LT(longestGap, 250);
        target->resume();
    }
}

} // namespace
} // namespace quillvoce
