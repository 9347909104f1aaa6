/*
 * Exercises the insertion of text into another application on fake desktop services and a clock
 * moved by hand: choosing the target, swapping the clipboard, pasting, verifying and restoring. A
 * test typically bends the fakes of a Rig, starts an insertion, moves the clock, then checks the
 * outcome, the keystrokes and the clipboard. Arrangements come before the start, because an
 * insertion can reach its keystroke before start() returns. Looks at the frontmost window are
 * counted, and a hook on that count changes the desktop in between: the second look may choose a
 * new target, while a different window at the third stops the keystroke.
 */
#include "app/dictation/TextInsertionService.h"

#include "InlineCalls.h"
#include "ManualTime.h"
#include "TestLoop.h"
#include "app/dictation/PasteMenu.h"
#include "app/dictation/TerminalText.h"
#include "app/runtime/CancellationSource.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/FakeActiveWindow.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeKeyboard.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace quillvoce {
namespace {

using Outcome = TextInsertion::Outcome;
using Object = FakeAccessibility::Object;

// The process that owns the Rig's window, and the key under which its focused field and menu bar
// are filed. A read of the clipboard counts as the target's when it carries this number, so other
// readers in the tests use different ones, such as 7.
constexpr std::int32_t notesPid = 4242;

// An object of the fake tree with a role, and a name and children where given.
Object object(const std::string& role, std::optional<std::string> name = std::nullopt,
              std::optional<std::vector<AccessibleElement>> children = std::nullopt) {
    Object made;
    made.role = role;
    made.name = std::move(name);
    made.children = std::move(children);
    return made;
}

// Sets the value that object() does not fill in. A field needs one to end as `inserted`, since
// pasteInto() adds nothing where the text is absent and the service then has no value to compare.
Object textField(const std::string& role, const std::string& text) {
    Object made = object(role);
    made.text = text;
    return made;
}
// Two formats, neither of them plain text, so a restore that kept only text would show up in the
// comparison. The explicit length 6 keeps the zero byte and the byte after it; built from the bare
// literal, the string would end after four bytes.
const ClipboardContents usersClipboard{{"text/html", "<b>mine</b>"},
                                       {"image/png", std::string("\x89PNG\0\x01", 6)}};

// A service on fakes: "Notes" is frontmost with a focused text field that pastes whatever the clipboard
// holds as text when it gets the keystroke, and reads it through the clipboard as a real one would.
class Rig {
  public:
    // The defaults describe the plain successful case, so a test overrides just what it is about.
    // The last number, 71, identifies the window, which lets a test move to another window of the
    // same process by changing that alone.
    Rig() {
        windows.application =
            FrontmostApplication{notesPid, "Notes", "org.example.Notes", std::nullopt, std::nullopt, 71};
        field = accessibility.add("/field", textField("text", "Dear team, "));
        accessibility.focused[notesPid] = field;
        clipboard.contents = usersClipboard;
        // Pastes into the Notes field whatever is focused at that time. A test that moves the
        // focus elsewhere, or wants a target that ignores the keys, has to replace this hook. It
        // keeps `this`, so a Rig must stay where it was built.
        keyboard.onSend = [this] { pasteInto(notesPid, field); };
    }

    // What a target application does on paste: it asks for the clipboard's text and inserts it.
    void pasteInto(std::int32_t pid, const AccessibleElement& into) {
        // The read is recorded before the text is looked at, so a field without a readable value
        // still counts as having asked. `readers` must hold a list here: the test that resets it
        // also replaces the keystroke hook.
        clipboard.readers->push_back(pid);
        if (const auto text = clipboard.text(); text && accessibility[into].text) {
            *accessibility[into].text += *text;
        }
    }

    // Starts an insertion; its result arrives in `result` once time has moved far enough.
    void start(const QString& text) {
        // The task is held by the Rig because the insertion goes on after this call, suspended in
        // its waits until the clock moves. A second start() on the same Rig would replace the task
        // while `result` still held the earlier answer.
        task = std::make_unique<QCoro::Task<TextInsertion::Result>>(service->insert(text, source.token()));
        task->then([this](TextInsertion::Result answer) { result = answer; });
    }

    // Ten seconds outlast the longest waits together, three for held modifier keys and five for a
    // target that never reads the clipboard. An empty return therefore means that the insertion
    // hung, not that it needed more time.
    std::optional<TextInsertion::Result> insert(const QString& text) {
        start(text);
        time.advance(10.0);
        return result;
    }

    // A menu bar with Edit > Paste laid out as Qt shows it (an item holding the menu).
    AccessibleElement addQtPasteMenu(Object paste) {
        paste.role = "menu item";
        paste.name = "Paste";
        const auto item = accessibility.add("/paste", std::move(paste));
        const auto copy = accessibility.add("/copy", object("menu item", "Copy"));
        const auto menu =
            accessibility.add("/menu", object("popup menu", std::nullopt, std::vector{copy, item}));
        const auto edit = accessibility.add("/edit", object("menu item", "Edit", std::vector{menu}));
        // File stands before Edit, and Copy before Paste in the menu, so a search that took the
        // first entry instead of going by title would land on the wrong item.
        const auto file = accessibility.add("/file", object("menu item", "File"));
        accessibility.menuBars[notesPid] =
            accessibility.add("/bar", object("menu bar", std::nullopt, std::vector{file, edit}));
        return item;
    }

    // Runs `work` once `seconds` of the test's time have passed.
    void later(double seconds, std::function<void()> work) {
        // The timer is stored with the Rig so that it outlives this call; as a local it would be
        // gone before the clock could reach it.
        timers.push_back(time.singleShot(std::move(work)));
        timers.back()->start(seconds);
    }

    // Declaration order matters: the service is built from the fakes above it, and members are
    // destroyed in reverse, so the task goes before the service and the service before the fakes
    // it was given.
    FakeActiveWindow windows;
    FakeAccessibility accessibility;
    FakeKeyboard keyboard;
    FakeClipboard clipboard;
    // The primary selection, a second clipboard that is written only for a terminal whose paste
    // keys read it.
    FakeClipboard primary;
    test::InlineCalls calls;
    test::ManualTime time;
    // Held by pointer so that a test can destroy the service in the middle of an insertion. The
    // manual clock is handed over twice because it fills two separate places in Desktop.
    std::unique_ptr<TextInsertionService> service =
        std::make_unique<TextInsertionService>(TextInsertionService::Desktop{
            windows, accessibility, keyboard, clipboard, primary, calls, time, time});
    CancellationSource source;
    AccessibleElement field;
    std::unique_ptr<QCoro::Task<TextInsertion::Result>> task;
    std::optional<TextInsertion::Result> result;
    std::vector<std::unique_ptr<Timer>> timers;
};

// A missing result ends this helper and not the calling test, whose later checks still run and
// report. Reading the outcome of an absent result would be undefined, hence the assertion first.
void expectResult(const std::optional<TextInsertion::Result>& result, Outcome outcome, const QString& name) {
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, outcome);
    EXPECT_EQ(result->appName, name);
}

TEST(TextInsertionService, PastesVerifiesAndPutsTheUsersClipboardBack) {
    Rig rig;
    // Captured inside the keystroke hook, since that is the moment at which the target would read.
    // After the insertion the clipboard holds the user's contents again and could no longer show
    // what was offered.
    std::optional<ClipboardContents> offered;
    rig.keyboard.onSend = [&] {
        offered = rig.clipboard.contents;
        rig.pasteInto(notesPid, rig.field);
    };
    rig.start(QStringLiteral("Grüße aus Köln."));

    // The keys are expected without moving the clock: with no modifier held and no menu to press,
    // the insertion runs up to its wait for the target inside start().
    ASSERT_EQ(rig.keyboard.pastes, std::vector{PasteGesture::controlV}) << "one Control+V, without Shift";
    ASSERT_TRUE(offered.has_value());
    // The same text under three names for targets that ask for different formats, then two entries
    // that tell clipboard managers not to keep the content. The comparison covers the whole value,
    // so an added or dropped format fails here.
    const ClipboardContents expected{{"UTF8_STRING", "Grüße aus Köln."},
                                     {"text/plain;charset=utf-8", "Grüße aus Köln."},
                                     {"text/plain", "Grüße aus Köln."},
                                     {"org.nspasteboard.TransientType", ""},
                                     {"x-kde-passwordManagerHint", "secret"}};
    EXPECT_EQ(*offered, expected);

    rig.time.advance(0.999);
    EXPECT_FALSE(rig.result.has_value()) << "the target gets one second";
    EXPECT_EQ(rig.clipboard.contents, expected);
    // The target read at once, yet the restore comes at 0.999 + 0.001 = 1 second: an early read
    // does not shorten the minimum wait.
    rig.time.advance(0.001);
    expectResult(rig.result, Outcome::inserted, QStringLiteral("Notes"));
    EXPECT_EQ(rig.clipboard.contents, usersClipboard);
    EXPECT_EQ(*rig.accessibility[rig.field].text, "Dear team, Grüße aus Köln.");
}

TEST(TextInsertionService, ReportsPastedWhenTheFieldDoesNotShowTheText) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
    };
    // The keystroke goes out in each case, but the value afterwards is not proof that the text
    // arrived: it is the same, altered, missing on one side, or there is no field to ask. `pasted`
    // stands for sent without confirmation, as opposed to `failed`.
    const std::vector<Case> cases{
        {"value unchanged",
         [](Rig& rig) { rig.keyboard.onSend = [&rig] { rig.clipboard.readers->push_back(notesPid); }; }},
        {"value reformatted",
         [](Rig& rig) {
             // The hook replaces the Rig's own paste, so it has to record the read itself. Without
             // that the target would look as if it had not read, and the restore would wait for
             // the full five seconds.
             rig.keyboard.onSend = [&rig] {
                 rig.clipboard.readers->push_back(notesPid);
                 rig.accessibility[rig.field].text = "DEAR TEAM, HELLO.";
             };
         }},
        {"value unreadable before", [](Rig& rig) { rig.accessibility[rig.field].text.reset(); }},
        {"value unreadable after",
         [](Rig& rig) {
             rig.keyboard.onSend = [&rig] {
                 rig.clipboard.readers->push_back(notesPid);
                 rig.accessibility[rig.field].text.reset();
             };
         }},
        {"no focused field", [](Rig& rig) { rig.accessibility.focused.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.arrange(rig);
        expectResult(rig.insert(QStringLiteral("Hello.")), Outcome::pasted, QStringLiteral("Notes"));
        EXPECT_EQ(rig.keyboard.pastes.size(), 1u);
        EXPECT_EQ(rig.clipboard.contents, usersClipboard);
    }
}

TEST(TextInsertionService, RefusesPasswordFieldsAndHeldKeyboardsWithoutTouchingTheClipboard) {
    for (const bool grab : {true, false}) {
        SCOPED_TRACE(grab ? "keyboard held by another program" : "password field");
        Rig rig;
        rig.keyboard.secure = grab;
        if (!grab) {
            rig.accessibility[rig.field].role = "password text";
        }
        expectResult(rig.insert(QStringLiteral("hunter2")), Outcome::secureInput, QStringLiteral("Notes"));
        // Zero writes is stricter than finding the old contents back: the refusal has to come
        // before the text is ever on the clipboard, where another program could read it.
        EXPECT_EQ(rig.clipboard.writes, 0);
        EXPECT_TRUE(rig.keyboard.pastes.empty());
    }
}

// With no target to name, the result carries the program's own name. Both cases end before a
// clipboard write, so nothing needs restoring.
TEST(TextInsertionService, FailsAsQuillvoceWithoutADestinationOtherThanItself) {
    for (const bool own : {true, false}) {
        Rig rig;
        if (own) {
            rig.windows.application->pid = static_cast<std::int32_t>(QCoreApplication::applicationPid());
        } else {
            rig.windows.application.reset();
        }
        expectResult(rig.insert(QStringLiteral("Hello.")), Outcome::failed, QStringLiteral("Quillvoce"));
        EXPECT_EQ(rig.clipboard.writes, 0);
        EXPECT_TRUE(rig.keyboard.pastes.empty());
    }
}

// On Wayland the window system names the focused window's application but not its process; the
// accessibility bus names the process whose window is active. Where several applications call their
// windows active, the one the window system names is taken; where that cannot tell them apart, nothing is
// pasted, since no field (a password field among them) could be checked.
TEST(TextInsertionService, WhereTheWindowHasNoProcessTheAccessibilityBusNamesIt) {
    // An active window as the accessibility bus reports it, with process and identifier only. The
    // identifier is what gets matched against the window system's "org.example.Notes" when several
    // processes claim to be active.
    const auto claim = [](std::int32_t pid, const char* identifier) {
        return FrontmostApplication{pid, std::nullopt, identifier, std::nullopt, std::nullopt, 0};
    };
    struct Case {
        const char* name;
        std::vector<FrontmostApplication> active;
        const char* role;
        Outcome outcome;
        bool pasted;
    };
    const std::int32_t ownPid = static_cast<std::int32_t>(QCoreApplication::applicationPid());
    // With 4243 as "Other" and 4242 as "Notes", the identifier settles on 4242, whose password
    // field then refuses the paste. With both as "Notes" it settles nothing and the insertion
    // fails. With no claim at all the text is still pasted, but unverified, since no process means
    // no field to read.
    const std::vector<Case> cases{
        {"its text field, checked", {claim(notesPid, "org.example.Notes")}, "text", Outcome::inserted, true},
        {"its password field, refused",
         {claim(notesPid, "org.example.Notes")},
         "password text",
         Outcome::secureInput,
         false},
        {"no process active there (a terminal without accessibility)", {}, "text", Outcome::pasted, true},
        {"Quillvoce's own window active there", {claim(ownPid, "quillvoce")}, "text", Outcome::failed, false},
        {"another application still claims it: the window system's is checked",
         {claim(notesPid + 1, "org.example.Other"), claim(notesPid, "org.example.Notes")},
         "password text",
         Outcome::secureInput,
         false},
        {"two of the same application keep claiming it",
         {claim(notesPid + 1, "org.example.Notes"), claim(notesPid, "org.example.Notes")},
         "text",
         Outcome::failed,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Zero means that the process is unknown. The name and identifier stay, as the window
        // system still supplies those.
        rig.windows.application->pid = 0;
        rig.accessibility.active = c.active;
        // Gives the test's own process an ordinary text field too, so that in the case of its own
        // window the failure comes from the process being its own and not from a lack of a field.
        rig.accessibility.focused[ownPid] = rig.field;
        rig.accessibility[rig.field].role = c.role;
        const auto result = rig.insert(QStringLiteral("Hello."));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, c.outcome);
        EXPECT_EQ(rig.keyboard.pastes.size(), c.pasted ? 1u : 0u);
        EXPECT_EQ(rig.clipboard.contents, usersClipboard);
    }
}

TEST(TextInsertionService, NamesAnApplicationWithoutANameApp) {
    Rig rig;
    rig.windows.application->name.reset();
    expectResult(rig.insert(QStringLiteral("Hello.")), Outcome::inserted, QStringLiteral("app"));
    // captureTarget() has to use the same substitute as the result of an insertion, so both are
    // checked.
    EXPECT_EQ(rig.service->captureTarget()->appName, QStringLiteral("app"));
}

TEST(TextInsertionService, GivesATerminalOneLineWithTheKeysThatPasteInIt) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        PasteGesture keys;
    };
    // A terminal is recognised in two ways: by the role of the focused field, or by the paste keys
    // that the window system reports for the application. In the second case those keys are used
    // as given, even though the field's role is plain text.
    const std::vector<Case> cases{
        {"terminal role", [](Rig& rig) { rig.accessibility[rig.field].role = "terminal"; },
         PasteGesture::controlShiftV},
        {"terminal pasting the clipboard",
         [](Rig& rig) { rig.windows.application->terminal = PasteGesture::controlShiftV; },
         PasteGesture::controlShiftV},
        {"terminal pasting the primary selection",
         [](Rig& rig) { rig.windows.application->terminal = PasteGesture::shiftInsert; },
         PasteGesture::shiftInsert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.arrange(rig);
        // Something of the user's on the primary selection, so that an unneeded write or a
        // forgotten restore becomes visible.
        rig.primary.contents = {{"UTF8_STRING", "selected by the user"}};
        std::optional<std::string> pasted;
        std::optional<std::string> onPrimary;
        // Only notes what each selection offers and records no read, so the insertion waits out
        // its limit before restoring. That still fits into the ten seconds of insert().
        rig.keyboard.onSend = [&] {
            pasted = rig.clipboard.text();
            onPrimary = rig.primary.text();
        };
        // Never verified: a terminal's text is its whole screen.
        expectResult(rig.insert(QStringLiteral("ls -la\n\nrm x\n")), Outcome::pasted,
                     QStringLiteral("Notes"));
        EXPECT_EQ(rig.keyboard.pastes, std::vector{c.keys});
        // Two line breaks in a row become one space and the last one is dropped. A line break left
        // in the text could make the shell run the command before the user has seen it.
        EXPECT_EQ(pasted, "ls -la rm x");
        // Only a terminal that pastes PRIMARY gets the text there; the user's selection comes back.
        EXPECT_EQ(onPrimary, c.keys == PasteGesture::shiftInsert ? std::optional<std::string>("ls -la rm x")
                                                                 : std::nullopt);
        EXPECT_EQ(rig.primary.contents, (ClipboardContents{{"UTF8_STRING", "selected by the user"}}));
        // Two writes are one to offer the text and one to put the selection back. Other terminals
        // leave this at zero, so their primary selection is not even rewritten with equal
        // contents.
        EXPECT_EQ(rig.primary.writes, c.keys == PasteGesture::shiftInsert ? 2 : 0);
        EXPECT_EQ(rig.clipboard.contents, usersClipboard);
    }
    Rig rig;
    rig.windows.application->terminal = PasteGesture::controlShiftV;
    // Line breaks alone reduce to an empty line, which leaves nothing to paste. This is noticed
    // before the clipboard is written.
    expectResult(rig.insert(QStringLiteral("\n\r\n")), Outcome::failed, QStringLiteral("Notes"));
    EXPECT_EQ(rig.clipboard.writes, 0);
}

TEST(TextInsertionService, ATerminalPastingThePrimarySelectionKeepsBothSelectionsUntilItHasReadIt) {
    Rig rig;
    rig.windows.application->terminal = PasteGesture::shiftInsert;
    rig.primary.contents = {{"UTF8_STRING", "selected"}};
    // The terminal reads PRIMARY two seconds after the keys; nobody reads the clipboard.
    rig.keyboard.onSend = [&rig] { rig.later(2.0, [&rig] { rig.primary.readers->push_back(notesPid); }); };
    rig.start(QStringLiteral("echo hi"));
    // Past the one-second minimum and just short of the read at two seconds: both selections must
    // still offer the text, because the terminal has not asked yet.
    rig.time.advance(1.99);
    EXPECT_EQ(rig.primary.text(), "echo hi");
    EXPECT_EQ(rig.clipboard.text(), "echo hi");
    // Moves to 2.05 seconds, which leaves room for the next check after the read. The clipboard
    // comes back at the same time although nobody read it, so the wait follows the selection that
    // these keys paste from.
    rig.time.advance(0.06);
    expectResult(rig.result, Outcome::pasted, QStringLiteral("Notes"));
    EXPECT_EQ(rig.primary.contents, (ClipboardContents{{"UTF8_STRING", "selected"}}));
    EXPECT_EQ(rig.clipboard.contents, usersClipboard);

    // A selection changed meanwhile is left as it is, the other one still comes back.
    Rig selected;
    selected.windows.application->terminal = PasteGesture::shiftInsert;
    selected.keyboard.onSend = [&selected] {
        selected.primary.readers->push_back(notesPid);
        // Changes the selection after the read but before the restore. Putting the old contents
        // back now would wipe out what the user has just selected.
        selected.primary.copyFromElsewhere({{"UTF8_STRING", "selected meanwhile"}});
    };
    expectResult(selected.insert(QStringLiteral("echo hi")), Outcome::pasted, QStringLiteral("Notes"));
    EXPECT_EQ(selected.primary.contents, (ClipboardContents{{"UTF8_STRING", "selected meanwhile"}}));
    EXPECT_EQ(selected.clipboard.contents, usersClipboard);
}

TEST(TextInsertionService, TerminalTextIsOneTrimmedLine) {
    // Control characters and line or paragraph separators become spaces, a run of them just one,
    // and the ends are trimmed, including no-break spaces. Ordinary spaces inside are kept as they
    // are, so an argument with double spaces survives. An escape character left in could start a
    // terminal control sequence.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("ls -la\n\nrm x"), QStringLiteral("ls -la rm x")},
        {QStringLiteral("  hello\tworld  "), QStringLiteral("hello world")},
        {QStringLiteral("\n\r\n\u2028"), QString()},
        {QStringLiteral("a\u0000b\u001bc\u007fd\u0085e\u2029f"), QStringLiteral("a b c d e f")},
        {QStringLiteral("keep  inner   spaces"), QStringLiteral("keep  inner   spaces")},
        {QStringLiteral("\u00a0x\u00a0"), QStringLiteral("x")},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(terminalText(input), expected) << input.toStdString();
    }
}

TEST(TextInsertionService, PressesTheEditMenusPasteItemInsteadOfAKeystroke) {
    Rig rig;
    bool pressedOnce = false;
    Object qtPaste;
    // The press does the pasting, so an `inserted` outcome together with an empty list of
    // keystrokes shows that the menu alone delivered the text.
    qtPaste.onPress = [&] {
        pressedOnce = true;
        rig.pasteInto(notesPid, rig.field);
    };
    rig.addQtPasteMenu(qtPaste);
    expectResult(rig.insert(QStringLiteral("Hello.")), Outcome::inserted, QStringLiteral("Notes"));
    EXPECT_TRUE(pressedOnce);
    EXPECT_TRUE(rig.keyboard.pastes.empty());

    // GTK's layout: the Edit title is the menu itself.
    Rig gtk;
    // The title carries trailing spaces, which the search has to disregard to find the item. This
    // part checks the search alone and inserts nothing.
    const auto paste = gtk.accessibility.add("/paste", object("menu item", "Paste      "));
    const auto edit = gtk.accessibility.add("/edit", object("menu", "Edit", std::vector{paste}));
    gtk.accessibility.menuBars[notesPid] =
        gtk.accessibility.add("/bar", object("menu bar", std::nullopt, std::vector{edit}));
    EXPECT_EQ(PasteMenu::find(gtk.accessibility, notesPid), paste);
}

TEST(TextInsertionService, FollowsThePasteItemsAnswer) {
    struct Case {
        const char* name;
        std::optional<bool> sensitive;
        Accessibility::Press answer;
        Outcome outcome;
        std::size_t keystrokes;
    };
    // A disabled item means that the application cannot paste now, so nothing is pressed and no
    // keys follow. An unreadable state is not taken as disabled. After a timeout the press may
    // still take effect, and keys on top could paste twice; only a refused press falls back to the
    // keystroke.
    const std::vector<Case> cases{
        {"disabled", false, Accessibility::Press::done, Outcome::failed, 0},
        {"state unreadable", std::nullopt, Accessibility::Press::done, Outcome::pasted, 0},
        {"no answer in time", true, Accessibility::Press::timedOut, Outcome::pasted, 0},
        {"press refused", true, Accessibility::Press::failed, Outcome::pasted, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Reads without inserting, so even the fallback keystroke ends as `pasted`. The cases
        // differ in how the item answers, not in whether the text is verified.
        rig.keyboard.onSend = [&rig] { rig.clipboard.readers->push_back(notesPid); };
        Object paste;
        paste.sensitive = c.sensitive;
        paste.pressAnswer = c.answer;
        rig.addQtPasteMenu(paste);
        expectResult(rig.insert(QStringLiteral("Hello.")), c.outcome, QStringLiteral("Notes"));
        EXPECT_EQ(rig.keyboard.pastes.size(), c.keystrokes);
        // An empty optional does not compare equal to false, so the unreadable state expects one
        // press and only the disabled item expects none.
        EXPECT_EQ(rig.accessibility.pressed.size(), c.sensitive == false ? 0u : 1u);
        EXPECT_EQ(rig.clipboard.contents, usersClipboard);
    }
}

// Keys that cannot be sent fail the paste; where the user turned down the desktop's question whether
// Quillvoce may send them, the outcome says so. The user's clipboard comes back either way.
TEST(TextInsertionService, FailsWhenTheKeystrokeCannotBeSent) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused by the user" : "no way to send keys");
        Rig rig;
        // Both rounds lack a way to send; `refused` only decides which outcome is reported for it.
        rig.keyboard.canSend = false;
        rig.keyboard.refused = refused;
        expectResult(rig.insert(QStringLiteral("Hello.")), refused ? Outcome::keysRefused : Outcome::failed,
                     QStringLiteral("Notes"));
        EXPECT_EQ(rig.clipboard.contents, usersClipboard);
    }
}

// A compositor that lists no windows to its clients (KDE Plasma, GNOME): the window system names none,
// and the accessibility bus names the active window and its application, before the paste and again just
// before the keystroke. Where the window system sees every window, its "none" stands.
TEST(TextInsertionService, WhereTheWindowSystemSeesNoWindowsTheAccessibilityBusNamesTheFocusedOne) {
    // The two differ in the window number alone, 5 against 6, so the comparison before the
    // keystroke has to be by window and not just by process.
    const FrontmostApplication notes{notesPid, "Notes", "org.example.Notes", std::nullopt, std::nullopt, 5};
    const FrontmostApplication other{notesPid, "Notes", "org.example.Notes", std::nullopt, std::nullopt, 6};
    struct Case {
        const char* name;
        bool seesAll;
        // The accessibility bus's active windows when the keystroke is about to go (the third look).
        std::vector<FrontmostApplication> atKeystroke;
        Outcome outcome;
        QString appName;
        std::size_t keystrokes;
    };
    // Before the keystroke exactly one active window is accepted, and it must be the one chosen
    // earlier. Two active windows fail even though the right one is among them. In the last case
    // no target is found to begin with, which is why the program's own name is reported.
    const std::vector<Case> cases{
        {"the bus names the window", false, {notes}, Outcome::inserted, QStringLiteral("Notes"), 1},
        {"another window active by the keystroke",
         false,
         {other},
         Outcome::failed,
         QStringLiteral("Notes"),
         0},
        {"two windows active by the keystroke",
         false,
         {notes, other},
         Outcome::failed,
         QStringLiteral("Notes"),
         0},
        {"no window active by the keystroke", false, {}, Outcome::failed, QStringLiteral("Notes"), 0},
        {"the window system sees every window",
         true,
         {notes},
         Outcome::failed,
         QStringLiteral("Quillvoce"),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.windows.application.reset();
        rig.windows.seesAll = c.seesAll;
        rig.accessibility.active = {notes};
        // Runs while the window system is being asked, so the changed list is already in place
        // when the accessibility bus is consulted in the same look.
        rig.windows.onAsk = [&rig, &c] {
            if (rig.windows.asks == 3) {
                rig.accessibility.active = c.atKeystroke;
            }
        };
        expectResult(rig.insert(QStringLiteral("Hello.")), c.outcome, c.appName);
        EXPECT_EQ(rig.keyboard.pastes.size(), c.keystrokes);
        EXPECT_EQ(rig.clipboard.contents, usersClipboard);
    }
}

TEST(TextInsertionService, WaitsForTheUsersModifierKeysBeforeTheKeystroke) {
    Rig rig;
    rig.keyboard.modifierChecksHeld = 10; // held for 0.2 s
    rig.start(QStringLiteral("Hello."));
    EXPECT_TRUE(rig.keyboard.pastes.empty());
    // Ten held checks fall at 0, 0.02 and so on up to 0.18 seconds, and the one at 0.20 finds the
    // keys free. At 0.19 nothing may have been sent, at 0.21 the paste must have gone out.
    rig.time.advance(0.19);
    EXPECT_TRUE(rig.keyboard.pastes.empty());
    rig.time.advance(0.02);
    EXPECT_EQ(rig.keyboard.pastes.size(), 1u);
    rig.time.advance(10);
    expectResult(rig.result, Outcome::inserted, QStringLiteral("Notes"));

    // It waits three seconds at most: keys let go of at exactly 3 s are still waited for, keys held any
    // longer fail the paste then.
    Rig held;
    // More checks than three seconds can hold, so the keys are in effect never let go.
    held.keyboard.modifierChecksHeld = 1'000'000;
    held.start(QStringLiteral("Hello."));
    held.time.advance(2.999);
    EXPECT_FALSE(held.result.has_value());
    held.time.advance(0.001);
    expectResult(held.result, Outcome::failed, QStringLiteral("Notes"));
    EXPECT_TRUE(held.keyboard.pastes.empty());
    EXPECT_EQ(held.clipboard.contents, usersClipboard);
    // With 150 held checks the last one falls at 2.98 seconds and the check at 3.00 finds the keys
    // free. With 151 the check at 3.00 still finds them held, and that is the limit.
    for (const auto& [checks, outcome] :
         {std::pair{150, Outcome::inserted}, std::pair{151, Outcome::failed}}) {
        Rig released;
        released.keyboard.modifierChecksHeld = checks; // one check every 0.02 s
        expectResult(released.insert(QStringLiteral("Hello.")), outcome, QStringLiteral("Notes"));
    }
}

TEST(TextInsertionService, SendsNoKeysWhereTheFocusMovedWhileTheModifiersWereHeld) {
    struct Case {
        const char* name;
        std::function<void(FrontmostApplication&)> move;
        Outcome outcome;
    };
    // Unlike a change at the second look, which makes the insertion follow the focus, a different
    // window at the third look ends it. The fields were checked for the earlier window, and the
    // keys would go to one that was not.
    const std::vector<Case> cases{
        {"the same window", [](FrontmostApplication&) {}, Outcome::inserted},
        {"another window of the same application", [](FrontmostApplication& now) { now.window = 72; },
         Outcome::failed},
        {"another application", [](FrontmostApplication& now) { now.pid = 99; }, Outcome::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.keyboard.modifierChecksHeld = 10; // Alt held while the user switches windows
        rig.windows.onAsk = [&rig, &c] {
            if (rig.windows.asks == 3) {
                c.move(*rig.windows.application);
            }
        };
        expectResult(rig.insert(QStringLiteral("Hello.")), c.outcome, QStringLiteral("Notes"));
        EXPECT_EQ(rig.keyboard.pastes.size(), c.outcome == Outcome::inserted ? 1u : 0u);
        // The text was already on the clipboard while the modifiers were held, so giving up here
        // must restore it as well.
        EXPECT_EQ(rig.clipboard.contents, usersClipboard);
    }
}

TEST(TextInsertionService, KeepsTheClipboardWhenItCannotBeRestoredWhole) {
    Rig copied;
    copied.start(QStringLiteral("Hello."));
    copied.time.advance(0.5);
    // Lands inside the one-second wait, after the paste and before the restore. The newer copy
    // wins, and the outcome is still `inserted` because the field had its text by then.
    copied.clipboard.copyFromElsewhere({{"text/plain", "copied meanwhile"}});
    copied.time.advance(10);
    expectResult(copied.result, Outcome::inserted, QStringLiteral("Notes"));
    EXPECT_EQ(copied.clipboard.contents, (ClipboardContents{{"text/plain", "copied meanwhile"}}));

    Rig unreadable;
    // The old contents cannot be saved, so there is nothing to put back. Clearing the clipboard
    // instead would lose the text without returning anything to the user.
    unreadable.clipboard.readable = false;
    expectResult(unreadable.insert(QStringLiteral("Hello.")), Outcome::inserted, QStringLiteral("Notes"));
    EXPECT_EQ(unreadable.clipboard.text(), "Hello.") << "the transcript stays";

    Rig empty;
    // Unlike an unreadable clipboard, an empty one is a known state, and it is restored by
    // emptying the clipboard again.
    empty.clipboard.contents.clear();
    expectResult(empty.insert(QStringLiteral("Hello.")), Outcome::inserted, QStringLiteral("Notes"));
    EXPECT_TRUE(empty.clipboard.contents.empty());

    Rig refused;
    // If the text cannot be offered, sending the keys would paste whatever the clipboard already
    // holds, so none may go out.
    refused.clipboard.writable = false;
    expectResult(refused.insert(QStringLiteral("Hello.")), Outcome::failed, QStringLiteral("Notes"));
    EXPECT_TRUE(refused.keyboard.pastes.empty());
}

TEST(TextInsertionService, PutsTheClipboardBackOnlyOnceTheTargetHasReadIt) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        double restoredAfter;
    };
    // The target asks for the text `at` seconds after the keystroke; a clipboard manager asks at once.
    const auto readsAt = [](double at) {
        return [at](Rig& rig) {
            rig.keyboard.onSend = [&rig, at] {
                rig.clipboard.readers->push_back(7);
                rig.later(at, [&rig] { rig.pasteInto(notesPid, rig.field); });
            };
        };
    };
    // The restore comes at the target's read, but not before one second and not after five: a read
    // at 0 gives 1, a read at 2 gives 2, no read gives 5. Where reads are not reported at all,
    // waiting longer would tell nothing, so the minimum applies.
    const std::vector<Case> cases{
        {"read at once", readsAt(0.0), 1.0},
        {"read after two seconds", readsAt(2.0), 2.0},
        {"never read", [](Rig& rig) { rig.keyboard.onSend = [] {}; }, 5.0},
        // Wayland names no reader: a request after the paste is taken for the target's.
        {"read after two seconds by a reader nobody names",
         [](Rig& rig) {
             rig.keyboard.onSend = [&rig] {
                 rig.later(2.0, [&rig] { rig.clipboard.readers->push_back(0); });
             };
         },
         2.0},
        // A target whose process is unknown has read once anybody has.
        {"a target without a known process, read after two seconds",
         [](Rig& rig) {
             rig.windows.application->pid = 0;
             rig.keyboard.onSend = [&rig] {
                 rig.later(2.0, [&rig] { rig.clipboard.readers->push_back(7); });
             };
         },
         2.0},
        {"readers cannot be told apart",
         [](Rig& rig) {
             rig.clipboard.readers.reset();
             rig.keyboard.onSend = [] {};
         },
         1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.arrange(rig);
        rig.start(QStringLiteral("Hello."));
        // One millisecond short of the expected time the text must still be there, and the next
        // step has to bring the restore. A restore that is too early and one that is too late both
        // fail.
        rig.time.advance(c.restoredAfter - 0.001);
        EXPECT_EQ(rig.clipboard.text(), "Hello.");
        EXPECT_FALSE(rig.result.has_value());
        rig.time.advance(0.001);
        EXPECT_EQ(rig.clipboard.contents, usersClipboard);
        EXPECT_TRUE(rig.result.has_value());
    }
}

TEST(TextInsertionService, PastesWhereTheFocusMovedMeanwhile) {
    Rig rig;
    const auto other = rig.accessibility.add("/other", textField("text", ""));
    rig.windows.onAsk = [&] {
        // The second look decides where the text goes, so a switch made here is followed: the
        // result names Mail, and the value to verify against is that of Mail's field.
        if (rig.windows.asks == 2) {
            rig.windows.application =
                FrontmostApplication{99, "Mail", std::nullopt, std::nullopt, std::nullopt, 5};
            rig.accessibility.focused[99] = other;
        }
    };
    // The Rig's default hook would paste into the Notes field, and the check on Mail's field would
    // then fail.
    rig.keyboard.onSend = [&] { rig.pasteInto(99, other); };
    expectResult(rig.insert(QStringLiteral("Hello.")), Outcome::inserted, QStringLiteral("Mail"));
    EXPECT_EQ(*rig.accessibility[other].text, "Hello.");

    Rig password;
    const auto secret = password.accessibility.add("/secret", object("password text"));
    password.windows.onAsk = [&] {
        if (password.windows.asks == 2) {
            // Window and process stay the same and only the focused field changes, so comparing
            // windows would not catch this. The field itself has to be examined again at the
            // second look.
            password.accessibility.focused[notesPid] = secret;
        }
    };
    expectResult(password.insert(QStringLiteral("Hello.")), Outcome::secureInput, QStringLiteral("Notes"));
    EXPECT_TRUE(password.keyboard.pastes.empty());
    EXPECT_EQ(password.clipboard.contents, usersClipboard);
}

TEST(TextInsertionService, APasswordPromptOrFieldFoundOnlyAtTheSecondLookStillStopsThePaste) {
    for (const bool grab : {true, false}) {
        SCOPED_TRACE(grab ? "keyboard held by another program" : "password field");
        Rig rig;
        const auto secret = rig.accessibility.add("/secret", object("password text"));
        rig.windows.onAsk = [&rig, &secret, grab] {
            if (rig.windows.asks == 2) {
                rig.keyboard.secure = grab;
                if (!grab) {
                    rig.accessibility.focused[notesPid] = secret;
                }
            }
        };
        expectResult(rig.insert(QStringLiteral("hunter2")), Outcome::secureInput, QStringLiteral("Notes"));
        EXPECT_TRUE(rig.keyboard.pastes.empty());
        // Compares the contents and not the number of writes, because a refusal at this stage may
        // come after the clipboard was changed, unlike one at the first look.
        EXPECT_EQ(rig.clipboard.contents, usersClipboard) << "the user's clipboard is back";
    }
}

TEST(TextInsertionService, AWriteThatFailsAfterTheClipboardWasGivenUpPutsTheUsersClipboardBack) {
    Rig rig;
    // Exactly one write fails, the one that offers the text, and the restore after it goes
    // through. A clipboard that refuses all writes could not show that the restore is attempted.
    rig.clipboard.writesToFail = 1;
    expectResult(rig.insert(QStringLiteral("Hello.")), Outcome::failed, QStringLiteral("Notes"));
    EXPECT_EQ(rig.clipboard.contents, usersClipboard);
    EXPECT_TRUE(rig.keyboard.pastes.empty());
}

TEST(TextInsertionService, AFocusedFieldThatCameOrWentMeanwhileIsAnotherTarget) {
    // Where the field of the second look is not the first's, it is pasted into unverified: the value read
    // before belongs to the other field, or there is none to read now.
    for (const bool firstHasField : {true, false}) {
        SCOPED_TRACE(firstHasField ? "the field went" : "a field came");
        Rig rig;
        if (!firstHasField) {
            rig.accessibility.focused.erase(notesPid);
        }
        // In both directions the default hook really puts the text into the field. The outcome
        // stays `pasted` because the service has no earlier value of the same field to compare
        // with.
        rig.windows.onAsk = [&rig, firstHasField] {
            if (rig.windows.asks == 2) {
                if (firstHasField) {
                    rig.accessibility.focused.erase(notesPid);
                } else {
                    rig.accessibility.focused[notesPid] = rig.field;
                }
            }
        };
        expectResult(rig.insert(QStringLiteral("Hello.")), Outcome::pasted, QStringLiteral("Notes"));
        EXPECT_EQ(rig.keyboard.pastes.size(), 1u);
    }
}

TEST(TextInsertionService, OnlyAMenuItemTitledPasteIsPressed) {
    Rig rig;
    // Title and position match a real Paste item and only the role differs, so the role is what
    // excludes it. Pressing a plain label would paste nothing.
    Object label = object("label", "Paste");
    bool labelPressed = false;
    label.onPress = [&labelPressed] { labelPressed = true; };
    const auto paste = rig.accessibility.add("/paste-label", std::move(label));
    const auto menu = rig.accessibility.add("/menu", object("popup menu", std::nullopt, std::vector{paste}));
    const auto edit = rig.accessibility.add("/edit", object("menu item", "Edit", std::vector{menu}));
    rig.accessibility.menuBars[notesPid] =
        rig.accessibility.add("/bar", object("menu bar", std::nullopt, std::vector{edit}));
    EXPECT_EQ(PasteMenu::find(rig.accessibility, notesPid), std::nullopt);
    // Finding no item is not a failure: the insertion goes on with the keystroke and is verified
    // as usual.
    expectResult(rig.insert(QStringLiteral("Hello.")), Outcome::inserted, QStringLiteral("Notes"));
    EXPECT_FALSE(labelPressed);
    EXPECT_EQ(rig.keyboard.pastes.size(), 1u) << "the keystroke instead";
}

TEST(TextInsertionService, CapturesTheFrontmostApplicationsWindowWhereverItIsAndQuillvoceItself) {
    Rig rig;
    rig.windows.application->frame = WindowFrame{100, 50, 800, 600};
    const std::optional<InsertionTarget> target = rig.service->captureTarget();
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->pid, notesPid);
    EXPECT_EQ(target->bundleIdentifier, QStringLiteral("org.example.Notes"));
    EXPECT_EQ(target->windowFrame, QRectF(100, 50, 800, 600));

    // Only the paste leaves Quillvoce's own windows out.
    rig.windows.application->pid = static_cast<std::int32_t>(QCoreApplication::applicationPid());
    ASSERT_TRUE(rig.service->captureTarget().has_value());
    EXPECT_EQ(rig.service->captureTarget()->pid, QCoreApplication::applicationPid());
}

TEST(TextInsertionService, AnInsertionWhoseServiceWentAwayStillPutsTheClipboardBack) {
    Rig rig;
    rig.start(QStringLiteral("Hello."));
    // Halfway through the wait for the target: the text is on the clipboard and has been pasted,
    // and the restore is still outstanding.
    rig.time.advance(0.5);
    // Cancelled before the service goes. The manual clock is not moved again in this test, so only
    // the cancellation can end the wait.
    rig.source.cancel();
    rig.service.reset();
    // The wait ends at the event loop's next turn; nothing of the service is used any more.
    ASSERT_TRUE(test::eventually([&] { return rig.result.has_value(); }));
    EXPECT_EQ(rig.clipboard.contents, usersClipboard);
}

TEST(TextInsertionService, CapturesTheFrontmostApplicationAndItsFrame) {
    Rig rig;
    rig.windows.application->frame = WindowFrame{100, 50, 800, 600};
    const std::optional<InsertionTarget> target = rig.service->captureTarget();
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->pid, notesPid);
    EXPECT_EQ(target->appName, QStringLiteral("Notes"));
    EXPECT_EQ(target->bundleIdentifier, QStringLiteral("org.example.Notes"));
    EXPECT_EQ(target->windowFrame, QRectF(100, 50, 800, 600));

    // A window without a frame still gives a target, just without a rectangle, whereas no
    // frontmost application gives no target at all. Callers have to handle the two separately.
    rig.windows.application->frame.reset();
    EXPECT_EQ(rig.service->captureTarget()->windowFrame, std::nullopt);
    rig.windows.application.reset();
    EXPECT_EQ(rig.service->captureTarget(), std::nullopt);
}

} // namespace
} // namespace quillvoce
