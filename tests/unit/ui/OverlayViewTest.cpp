/*
 * Puts an overlay controller on fake panels through its phases and checks what its QML card really
 * draws. Each test shows a phase, then walks the item tree from the panel's root and gathers the
 * visible texts, symbols, button names and level bars in drawing-tree order. The expected lists
 * are compared whole, so an extra or reordered item fails as well as a missing one. The walk knows
 * items by their type names, so renaming a QML component means changing the names here too.
 */
#include "ManualTime.h"
#include "QtPrinters.h"
#include "app/settings/PreferencesStore.h"
#include "platform/fake/FakeFloatingPanels.h"
#include "ui/OverlayController.h"
#include "ui/OverlayPanel.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using Phase = OverlayModel::Phase;

// Matches a prefix because the QML engine ends the class name of a component with a number of its
// own, as in TimeText_QMLTYPE_12, which can differ from run to run.
bool isA(const QObject* item, const char* qmlType) {
    return QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(qmlType));
}

// What the card shows, read from its items as they are drawn: its lines of text (a time is drawn a
// character at a time, and read whole), its symbols, its buttons' names and how many level bars it has.
struct Drawn {
    QStringList texts;
    QStringList symbols;
    QStringList buttons;
    int bars = 0;

    // Goes depth first and stops at each component it knows, so the texts and symbols inside a
    // button or a time are not listed a second time as loose ones. A hidden item hides its whole
    // subtree.
    void read(QQuickItem* item) {
        if (!item->isVisible()) {
            return;
        }
        if (isA(item, "TimeText_QMLTYPE")) {
            QString time;
            collectCharacters(item, time);
            texts << time;
            return;
        }
        if (isA(item, "LevelBars_QMLTYPE")) {
            // Set rather than added, so with two visible bar groups the last one read would count.
            bars = countRectangles(item);
            return;
        }
        if (isA(item, "SymbolButton_QMLTYPE")) {
            buttons << item->property("name").toString();
            symbols << item->property("symbol").toString();
            return;
        }
        if (isA(item, "AccentButton_QMLTYPE")) {
            buttons << item->property("title").toString();
            return;
        }
        if (isA(item, "Symbol_QMLTYPE")) {
            symbols << item->property("name").toString();
            return;
        }
        // The one match without a return: a text's own children are still read.
        if (isA(item, "QQuickText")) {
            texts << item->property("text").toString();
        }
        for (QQuickItem* child : item->childItems()) {
            read(child);
        }
    }

  private:
    static void collectCharacters(QQuickItem* item, QString& into) {
        if (isA(item, "QQuickText")) {
            into += item->property("text").toString();
        }
        for (QQuickItem* child : item->childItems()) {
            collectCharacters(child, into);
        }
    }
    static int countRectangles(QQuickItem* item) {
        int count = 0;
        for (QQuickItem* child : item->childItems()) {
            count += (isA(child, "QQuickRectangle") ? 1 : 0) + countRectangles(child);
        }
        return count;
    }
};

class OverlayViewTest : public testing::Test {
  protected:
    // Every call reuses the fixture's one overlay but starts an empty Drawn.
    Drawn shown(const Phase& phase) {
        overlay.show(phase, std::nullopt, std::nullopt);
        Drawn drawn;
        drawn.read(overlay.panel().rootObject());
        return drawn;
    }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // database in it, and the controller comes last because it is given the preferences, time and
    // panels above.
    QTemporaryDir directory;
    DefaultsDatabase defaults{directory.path() + QStringLiteral("/defaults.json")};
    PreferencesStore preferences{defaults};
    test::ManualTime time;
    FakeFloatingPanels panels;
    OverlayController overlay{preferences, time, panels};
};

TEST_F(OverlayViewTest, TheRecordingShowsTheTimeAgainstFiveMinutesTwelveBarsAndTheStopButton) {
    Drawn drawn = shown(Phase::recording());
    EXPECT_EQ(drawn.texts, QStringList{QStringLiteral("00:00 / 05:00")});
    EXPECT_EQ(drawn.bars, 12);
    EXPECT_EQ(drawn.buttons, QStringList{QStringLiteral("Stop recording")});
    EXPECT_EQ(drawn.symbols, QStringList{QStringLiteral("stop-circle")});

    // The part of a second is cut, not rounded: 65.9 gives 01:05, where rounding would give 01:06.
    overlay.model().setElapsed(65.9);
    // Reading appends to the lists, so without a fresh Drawn the old time would stay in front of
    // the new one.
    drawn = Drawn();
    drawn.read(overlay.panel().rootObject());
    EXPECT_EQ(drawn.texts, QStringList{QStringLiteral("01:05 / 05:00")});
}

TEST_F(OverlayViewTest, EachOtherPhaseShowsItsTextWithItsSymbol) {
    struct Case {
        const char* name;
        Phase phase;
        QStringList texts;
        QStringList symbols;
        QStringList buttons;
    };
    const Case cases[] = {
        {"transcribing", Phase::transcribing(), {QStringLiteral("Transcribing\u2026")}, {}, {}},
        {"success",
         Phase::success(QStringLiteral("Inserted in Notes")),
         {QStringLiteral("Inserted in Notes")},
         {QStringLiteral("checkmark-circle")},
         {}},
        {"a note",
         Phase::message(QStringLiteral("Cancelled"), false),
         {QStringLiteral("Cancelled")},
         {QStringLiteral("info-circle")},
         {}},
        {"an error",
         Phase::message(QStringLiteral("Recording failed"), true),
         {QStringLiteral("Recording failed")},
         {QStringLiteral("warning-triangle")},
         {}},
        {"not pasted",
         Phase::recovery(QStringLiteral("No text field to paste into. Copy your transcript instead.")),
         {QStringLiteral("No text field to paste into. Copy your transcript instead.")},
         {QStringLiteral("clipboard"), QStringLiteral("close")},
         {QStringLiteral("Close"), QStringLiteral("Copy text")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run on the same overlay one after another, so anything left over from the
        // phase before shows up as an extra entry.
        const Drawn drawn = shown(c.phase);
        EXPECT_EQ(drawn.texts, c.texts);
        EXPECT_EQ(drawn.symbols, c.symbols);
        EXPECT_EQ(drawn.buttons, c.buttons);
        EXPECT_EQ(drawn.bars, 0);
    }
}

} // namespace
} // namespace quillvoce
