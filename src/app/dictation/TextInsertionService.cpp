#include "app/dictation/TextInsertionService.h"

#include "app/dictation/PasteMenu.h"
#include "app/dictation/TerminalText.h"
#include "app/runtime/Delay.h"
#include "core/ClipboardPolicy.h"

#include <QCoreApplication>
#include <algorithm>
#include <iterator>

namespace quillvoce {

namespace {

using Outcome = TextInsertion::Outcome;
using Desktop = TextInsertionService::Desktop;

const QString productName = QStringLiteral("Quillvoce");
constexpr double modifierPollSeconds = 0.02;
constexpr double readerPollSeconds = 0.05;
// How long several applications may go on calling their windows active before none is trusted.
constexpr double claimRetrySeconds = 0.05;
constexpr int claimRetries = 20;

// Clipboard histories leave an entry with either marker out: the first is the convention of clipboard
// tools in general, the second the one of KDE's and the password managers'.
const ClipboardContents transientMarkers{{"org.nspasteboard.TransientType", ""},
                                         {"x-kde-passwordManagerHint", "secret"}};

// Where the text goes: the frontmost application other than Quillvoce, its window and its focused field.
struct Destination {
    // The process, as the window system or else the accessibility bus names it; 0 when neither does.
    std::int32_t pid = 0;
    // The window and its process as the window system names them.
    std::int32_t windowPid = 0;
    std::uint64_t window = 0;
    QString name;
    std::optional<AccessibleElement> field;
    bool password = false;
    // Set for a terminal: the keys that paste in it.
    std::optional<PasteGesture> terminal;

    PasteGesture paste() const { return terminal.value_or(PasteGesture::controlV); }
};

QString nameOf(const FrontmostApplication& application) {
    return application.name ? QString::fromStdString(*application.name) : QStringLiteral("app");
}

// The coroutines below take the desktop by value and never touch the service: an insertion still under
// way when its service goes away finishes with the desktop alone.

// Which window has the focus.
struct FocusedWindow {
    std::optional<FrontmostApplication> window;
    // Several applications kept calling their windows active: none can be trusted, and no field of theirs
    // checked (it may be a password field).
    bool ambiguous = false;
};

// The window the accessibility bus calls active. Where several applications claim it, those the window
// system names (`identifier`) are kept; while several still claim it (one that has just lost the focus
// may not have heard yet), the bus is asked again for a moment.
QCoro::Task<FocusedWindow> accessibleActiveWindow(Desktop desktop, std::optional<std::string> identifier) {
    Accessibility& accessibility = desktop.accessibility;
    for (int attempt = 0;; ++attempt) {
        std::vector<FrontmostApplication> claims =
            co_await desktop.calls.call([&accessibility] { return accessibility.activeWindows(); });
        if (identifier && claims.size() > 1) {
            std::vector<FrontmostApplication> named;
            std::copy_if(
                claims.begin(), claims.end(), std::back_inserter(named),
                [&identifier](const FrontmostApplication& claim) { return claim.identifier == identifier; });
            if (!named.empty()) {
                claims = std::move(named);
            }
        }
        if (claims.size() <= 1) {
            co_return FocusedWindow{claims.empty() ? std::nullopt : std::optional(claims.front()), false};
        }
        if (attempt == claimRetries) {
            co_return FocusedWindow{std::nullopt, true};
        }
        co_await Delay(desktop.timers, claimRetrySeconds, CancellationToken());
    }
}

// The window with the focus as the window system names it; where some windows are out of its sight (a
// Wayland compositor that lists none) and it names none, as the accessibility bus does.
QCoro::Task<FocusedWindow> focusedWindow(Desktop desktop) {
    std::optional<FrontmostApplication> window = desktop.windows.frontmost();
    if (window || desktop.windows.seesEveryWindow()) {
        co_return FocusedWindow{std::move(window), false};
    }
    co_return co_await accessibleActiveWindow(desktop, std::nullopt);
}

QCoro::Task<std::optional<Destination>> currentDestination(Desktop desktop) {
    const std::optional<FrontmostApplication> application = (co_await focusedWindow(desktop)).window;
    // Never into Quillvoce's own windows.
    if (!application || application->pid == QCoreApplication::applicationPid()) {
        co_return std::nullopt;
    }
    const std::int32_t windowPid = application->pid;
    std::int32_t pid = windowPid;
    if (pid <= 0) {
        // Where the window system names no process (Wayland), the accessibility bus may; where it cannot
        // tell which application it is, nothing is pasted, since no field could be checked.
        const FocusedWindow claimed = co_await accessibleActiveWindow(desktop, application->identifier);
        if (claimed.ambiguous) {
            co_return std::nullopt;
        }
        pid = claimed.window ? claimed.window->pid : 0;
    }
    Accessibility& accessibility = desktop.accessibility;
    const auto [field, role] = co_await desktop.calls.call([&accessibility, pid] {
        std::optional<AccessibleElement> focused = pid > 0 ? accessibility.focusedElement(pid) : std::nullopt;
        std::optional<std::string> focusedRole = focused ? accessibility.role(*focused) : std::nullopt;
        return std::pair(focused, focusedRole);
    });
    if (pid == QCoreApplication::applicationPid()) {
        co_return std::nullopt;
    }
    // A terminal known only by its role pastes as most terminals do.
    const std::optional<PasteGesture> terminal =
        application->terminal
            ? application->terminal
            : (role == "terminal" ? std::optional(PasteGesture::controlShiftV) : std::nullopt);
    co_return Destination{
        pid, windowPid, application->window, nameOf(*application), field, role == "password text", terminal};
}

QCoro::Task<std::optional<QString>> fieldText(Desktop desktop, AccessibleElement field) {
    Accessibility& accessibility = desktop.accessibility;
    const std::optional<std::string> text =
        co_await desktop.calls.call([&accessibility, &field] { return accessibility.text(field); });
    co_return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
}

// The target's paste keys once the user has let go of every modifier key, so that a still-held Alt cannot
// make them another shortcut. False when they cannot be sent, and when the focus has left the target's
// window meanwhile (the user switched windows with Alt+Tab, say): keys for a window that was never checked
// might land in a password field.
QCoro::Task<bool> sendPasteKeystroke(Desktop desktop, Destination target, CancellationToken token) {
    const double start = desktop.clock.uptime();
    while (desktop.keyboard.modifiersHeld()) {
        if (desktop.clock.uptime() - start >= TextInsertionService::modifierWaitLimit) {
            co_return false;
        }
        const Result<void> waited = co_await Delay(desktop.timers, modifierPollSeconds, token);
        if (!waited.hasValue()) {
            co_return false; // nobody waits for this paste any more
        }
    }
    const std::optional<FrontmostApplication> now = (co_await focusedWindow(desktop)).window;
    if (!now || now->pid != target.windowPid || now->window != target.window) {
        co_return false;
    }
    co_return desktop.keyboard.sendPaste(target.paste());
}

// The application's Edit > Paste menu item when it has one; otherwise the keystroke. Only pasted or
// failed.
QCoro::Task<Outcome> requestPaste(Desktop desktop, Destination target, CancellationToken token) {
    Accessibility& accessibility = desktop.accessibility;
    const std::int32_t pid = target.pid;
    const PasteMenu::Press pressed =
        co_await desktop.calls.call([&accessibility, pid] { return PasteMenu::press(accessibility, pid); });
    if (pressed == PasteMenu::Press::disabled) {
        co_return Outcome::failed;
    }
    if (pressed == PasteMenu::Press::pressed) {
        co_return Outcome::pasted;
    }
    if (token.isCancelled()) {
        co_return Outcome::failed;
    }
    co_return co_await sendPasteKeystroke(desktop, target, token) ? Outcome::pasted : Outcome::failed;
}

// Keeps `clipboard` (the selection the target pastes) ours, after the fixed wait, until the target's
// process has asked for the text, so that a slow target never pastes the user's old clipboard. A request
// counts as the target's when its process is the target's, or when the desktop cannot name one of the
// two (on Wayland nobody learns who reads). Returns at once where requests cannot be seen at all, when
// somebody else took the selection, or at the limit.
QCoro::Task<void> waitForTargetRead(Desktop desktop, Clipboard& clipboard, std::int32_t targetPid,
                                    std::int64_t ourChangeCount, double requestedAt,
                                    CancellationToken token) {
    const auto byTarget = [targetPid](std::int32_t reader) {
        return reader == targetPid || reader == Clipboard::unnamedReader || targetPid <= 0;
    };
    while (desktop.clock.uptime() - requestedAt < TextInsertionService::readWaitLimit &&
           clipboard.changeCount() == ourChangeCount) {
        const std::optional<std::vector<std::int32_t>> readers = clipboard.readersSinceWrite();
        if (!readers || std::any_of(readers->begin(), readers->end(), byTarget)) {
            co_return;
        }
        const Result<void> waited = co_await Delay(desktop.timers, readerPollSeconds, token);
        if (!waited.hasValue()) {
            co_return;
        }
    }
}

// A selection (the clipboard, or PRIMARY) that was handed the transcript: what it held before, none when
// that could not be saved whole, and its change count right after the transcript went on it.
struct HandedOver {
    Clipboard* selection;
    std::optional<ClipboardContents> saved;
    std::int64_t ourChangeCount;

    // The user's contents go back unless somebody wrote to the selection after us or they could not be
    // saved whole.
    void restoreIfUnchanged() const {
        if (ClipboardPolicy::shouldRestore(selection->changeCount(), ourChangeCount, saved.has_value())) {
            selection->write(*saved);
        }
    }
};

// Saves what `selection` holds and puts the payload on it. None when cancelled meanwhile (nothing is
// written then) or when it cannot be written (what it held then goes back where it was saved whole).
QCoro::Task<std::optional<HandedOver>> handOver(Desktop desktop, Clipboard& selection, QString payload,
                                                CancellationToken token) {
    std::optional<ClipboardContents> saved = co_await desktop.calls.call(
        [&selection] { return selection.read(TextInsertionService::snapshotLimit); });
    if (token.isCancelled()) {
        co_return std::nullopt;
    }
    if (!selection.writeText(payload.toStdString(), transientMarkers)) {
        if (saved) {
            selection.write(*saved); // nothing to compare with: the selection was just given up
        }
        co_return std::nullopt;
    }
    co_return HandedOver{&selection, std::move(saved), selection.changeCount()};
}

QCoro::Task<TextInsertion::Result> deliver(Desktop desktop, QString text, CancellationToken token) {
    const std::optional<Destination> first = co_await currentDestination(desktop);
    if (!first) {
        co_return TextInsertion::Result{Outcome::failed, productName};
    }
    if (token.isCancelled()) {
        co_return TextInsertion::Result{Outcome::failed, first->name};
    }
    if (desktop.keyboard.secureInputEnabled() || first->password) {
        co_return TextInsertion::Result{Outcome::secureInput, first->name};
    }
    const QString payload = first->terminal ? terminalText(text) : text;
    if (payload.isEmpty()) {
        co_return TextInsertion::Result{Outcome::failed, first->name};
    }
    std::optional<QString> before;
    if (!first->terminal && first->field) {
        before = co_await fieldText(desktop, *first->field);
    }

    const std::optional<HandedOver> clipboard = co_await handOver(desktop, desktop.clipboard, payload, token);
    if (!clipboard) {
        co_return TextInsertion::Result{Outcome::failed, first->name};
    }

    const std::optional<Destination> second = co_await currentDestination(desktop);
    if (token.isCancelled()) {
        clipboard->restoreIfUnchanged();
        co_return TextInsertion::Result{Outcome::failed, first->name};
    }
    // Focus that moved meanwhile wins; the payload and the value to compare with stay those of the first.
    const Destination target =
        second && (second->pid != first->pid || second->field != first->field) ? *second : *first;
    if (desktop.keyboard.secureInputEnabled() || target.password) {
        clipboard->restoreIfUnchanged();
        co_return TextInsertion::Result{Outcome::secureInput, target.name};
    }
    // A terminal whose paste keys read PRIMARY gets the transcript there as well.
    std::optional<HandedOver> primary;
    if (target.paste() == PasteGesture::shiftInsert) {
        primary = co_await handOver(desktop, desktop.primary, payload, token);
        if (!primary) {
            clipboard->restoreIfUnchanged();
            co_return TextInsertion::Result{Outcome::failed, target.name};
        }
    }
    const auto restoreIfUnchanged = [&clipboard, &primary] {
        clipboard->restoreIfUnchanged();
        if (primary) {
            primary->restoreIfUnchanged();
        }
    };
    if (co_await requestPaste(desktop, target, token) == Outcome::failed) {
        restoreIfUnchanged();
        co_return TextInsertion::Result{
            desktop.keyboard.refusedByUser() ? Outcome::keysRefused : Outcome::failed, target.name};
    }

    const double requestedAt = desktop.clock.uptime();
    // Cancellation cuts the wait short; the clipboard is still put back.
    const Result<void> waited = co_await Delay(desktop.timers, TextInsertionService::pasteWait, token);
    if (waited.hasValue()) {
        const HandedOver& pasted = primary ? *primary : *clipboard;
        co_await waitForTargetRead(desktop, *pasted.selection, target.pid, pasted.ourChangeCount, requestedAt,
                                   token);
    }
    restoreIfUnchanged();
    if (token.isCancelled() || !target.field || !before) {
        co_return TextInsertion::Result{Outcome::pasted, target.name};
    }
    const std::optional<QString> after = co_await fieldText(desktop, *target.field);
    if (!after || *after == *before || !after->contains(text)) {
        co_return TextInsertion::Result{Outcome::pasted, target.name};
    }
    co_return TextInsertion::Result{Outcome::inserted, target.name};
}

} // namespace

std::optional<InsertionTarget> TextInsertionService::captureTarget() {
    const std::optional<FrontmostApplication> application = desktop_.windows.frontmost();
    if (!application) {
        return std::nullopt;
    }
    InsertionTarget target{application->pid, nameOf(*application), std::nullopt, std::nullopt};
    if (application->identifier) {
        target.bundleIdentifier = QString::fromStdString(*application->identifier);
    }
    if (const auto& frame = application->frame) {
        target.windowFrame = QRectF(frame->x, frame->y, frame->width, frame->height);
    }
    return target;
}

QCoro::Task<TextInsertion::Result> TextInsertionService::insert(QString text, CancellationToken token) {
    return deliver(desktop_, std::move(text), std::move(token));
}

} // namespace quillvoce
