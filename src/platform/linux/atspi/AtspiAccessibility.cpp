/*
 * Reads and operates other applications' user interfaces over the AT-SPI accessibility bus.
 * Searches for active windows, the focused object or the menu bar start at the registry, go down
 * through applications to their windows, and use state bits to skip what cannot match. The focused
 * object and menu bar found last are kept for each process and checked before they are used again,
 * so the tree is walked only when that check fails. An object that does not answer reads as none
 * or as having no children, which lets a search go on with the next one.
 */
#include "platform/linux/atspi/AtspiAccessibility.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <map>

namespace quillvoce::atspi {

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// Bits of the object's state set (AtspiStateType).
constexpr int stateActive = 1;
constexpr int stateFocused = 12;
constexpr int stateSensitive = 24;
constexpr int stateShowing = 25;

// The roles told apart here (AtspiRole), by number: some toolkits misname them (Qt 6.4 calls a password
// field "text").
const std::map<std::uint32_t, std::string> roleNames{
    {33, "menu"},       {34, "menu bar"}, {35, "menu item"}, {40, "password text"},
    {41, "popup menu"}, {60, "terminal"}, {61, "text"},
};

// Deep enough for every real window; a bound for trees that never end.
constexpr int focusDepth = 40;
// Objects at levels 0 (the window itself) to 6 are tested; anything deeper is never asked for.
constexpr int menuBarDepth = 6;
// Counts over one whole search, not for each branch. Every visit within the limit asks for an
// object's state, so this also bounds the number of calls a very wide tree can cause.
constexpr int visitLimit = 4000;

// `state` is a bit number, not a mask. With states 0x2001000 (bits 12 and 25), asking for 12
// shifts to 0x2001, whose lowest bit is set: true. Asking for 24 shifts to 0x2: false.
bool has(std::uint64_t states, int state) {
    return (states >> state & 1) != 0;
}

// References to objects travel as (bus name, object path) pairs.
std::vector<AccessibleElement> references(const QVariant& value) {
    std::vector<AccessibleElement> result;
    // Has to stay const: QDBusArgument overloads beginStructure() and endStructure(), and the
    // const ones read while the others write. Reading moves through the argument, so the calls
    // below must follow the order of the data: array, structure, name, path.
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        result.push_back({service.toStdString(), path.path().toStdString()});
    }
    argument.endArray();
    return result;
}

} // namespace

std::optional<QVariantList> AtspiAccessibility::call(const AccessibleElement& element,
                                                     const QString& interface, const QString& method,
                                                     const QVariantList& arguments,
                                                     AtspiBus::Failure* failure) {
    // Splits the reference into its two halves, the bus name of the application and the object's
    // path there. Of the callers here only press() passes `failure`, because only it tells a
    // timeout from other failures.
    return bus_.call(QString::fromStdString(element.service), QString::fromStdString(element.path), interface,
                     method, arguments, failure);
}

std::optional<std::vector<AccessibleElement>> AtspiAccessibility::children(const AccessibleElement& element) {
    const auto reply = call(element, accessibleInterface, QStringLiteral("GetChildren"));
    if (!reply || reply->isEmpty()) {
        return std::nullopt;
    }
    return references(reply->constFirst());
}

std::optional<std::uint64_t> AtspiAccessibility::states(const AccessibleElement& element) {
    const auto reply = call(element, accessibleInterface, QStringLiteral("GetState"));
    if (!reply || reply->isEmpty()) {
        return std::nullopt;
    }
    // The state set comes as two 32-bit words, the low one first: state 25 is bit 25 of words[0],
    // state 32 would be bit 0 of words[1]. A shorter list counts as no answer. The second word is
    // widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const auto words = qdbus_cast<QList<uint>>(reply->constFirst());
    if (words.size() < 2) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(words[0]) | static_cast<std::uint64_t>(words[1]) << 32;
}

std::optional<std::string> AtspiAccessibility::role(const AccessibleElement& element) {
    const auto reply = call(element, accessibleInterface, QStringLiteral("GetRole"));
    if (!reply || reply->isEmpty()) {
        return std::nullopt;
    }
    const auto known = roleNames.find(reply->constFirst().toUInt());
    // "other" means the object answered with a role that is not in the table; none means it did
    // not answer.
    return known != roleNames.end() ? known->second : std::string("other");
}

std::optional<std::string> AtspiAccessibility::name(const AccessibleElement& element) {
    const auto value =
        bus_.property(QString::fromStdString(element.service), QString::fromStdString(element.path),
                      accessibleInterface, QStringLiteral("Name"));
    // None only when the property could not be read; an object without a name can still answer an
    // empty string.
    if (!value) {
        return std::nullopt;
    }
    return value->toString().toStdString();
}

std::vector<std::optional<std::string>>
AtspiAccessibility::names(const std::vector<AccessibleElement>& elements) {
    std::vector<std::optional<std::string>> result(elements.size());
    // One batch per service (the objects of a menu all belong to one application).
    std::map<std::string, std::vector<std::size_t>> byService;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // Keeps positions, not elements, so that answers find their way back. Elements from
        // services A, B, A give A {0, 2} and B {1}; the second reply of A then goes to result[2].
        byService[elements[i].service].push_back(i);
    }
    for (const auto& [service, indices] : byService) {
        QStringList paths;
        for (const std::size_t i : indices) {
            paths.append(QString::fromStdString(elements[i].path));
        }
        const auto replies = bus_.callEach(
            QString::fromStdString(service), paths, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), {accessibleInterface, QStringLiteral("Name")});
        for (std::size_t k = 0; k < indices.size(); ++k) {
            // Replies are matched to paths by position. An element whose call failed keeps none
            // and does not affect the others.
            if (replies[k] && !replies[k]->isEmpty()) {
                // Properties.Get wraps its value in a D-Bus variant, which has to be unwrapped
                // before the string can be read.
                result[indices[k]] =
                    replies[k]->constFirst().value<QDBusVariant>().variant().toString().toStdString();
            }
        }
    }
    return result;
}

std::optional<std::string> AtspiAccessibility::text(const AccessibleElement& element) {
    // The offsets 0 and -1 ask for the whole text, -1 standing for its end.
    const auto reply =
        call(element, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
    if (!reply || reply->isEmpty()) {
        return std::nullopt;
    }
    return reply->constFirst().toString().toStdString();
}

std::optional<bool> AtspiAccessibility::sensitive(const AccessibleElement& element) {
    const auto bits = states(element);
    if (!bits) {
        return std::nullopt;
    }
    return has(*bits, stateSensitive);
}

Accessibility::Press AtspiAccessibility::press(const AccessibleElement& element) {
    // WORKAROUND(gtk3): a GTK 3 menu item activated this way while its menu is closed does its work, but
    // leaves the window's accessible focus broken (no object reports the focus any more) and logs
    // critical warnings; such an application gets the keystroke instead.
    const auto toolkit = bus_.property(
        QString::fromStdString(element.service), QStringLiteral("/org/a11y/atspi/accessible/root"),
        QStringLiteral("org.a11y.atspi.Application"), QStringLiteral("ToolkitName"));
    // The whole name is compared, without case. When the toolkit cannot be read, the press goes
    // ahead.
    if (toolkit && toolkit->toString().compare(QStringLiteral("gtk"), Qt::CaseInsensitive) == 0) {
        return Press::failed;
    }
    AtspiBus::Failure failure = AtspiBus::Failure::none;
    const auto reply =
        call(element, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0}, &failure);
    // Told apart from a failure because the application may still carry out the action after the
    // wait has ended; a caller that takes it for a failure and tries another way could do the work
    // twice.
    if (failure == AtspiBus::Failure::timedOut) {
        return Press::timedOut;
    }
    return reply && !reply->isEmpty() && reply->constFirst().toBool() ? Press::done : Press::failed;
}

std::vector<FrontmostApplication> AtspiAccessibility::activeWindows() {
    std::vector<FrontmostApplication> found;
    // value_or() returns a list of its own, which the loop keeps alive. Looping over
    // `*children(...)` would refer into an optional that is destroyed before the first pass.
    for (const AccessibleElement& application :
         children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})
             .value_or(std::vector<AccessibleElement>())) {
        for (const AccessibleElement& window :
             children(application).value_or(std::vector<AccessibleElement>())) {
            const auto bits = states(window);
            if (!bits || !has(*bits, stateActive)) {
                continue;
            }
            // Asked only once a window is known to be active, which spares the call for the other
            // applications.
            const std::optional<std::int32_t> pid = bus_.pidOf(QString::fromStdString(application.service));
            if (!pid) {
                continue;
            }
            FrontmostApplication active;
            active.pid = *pid;
            // The application calls itself by its program's name ("konsole"); people know it by its menu
            // entry's.
            const std::string program = name(application).value_or(std::string());
            if (const auto entry = entries_.forWindow(program, program, program)) {
                active.name = entry->name;
                active.identifier = entry->id;
            } else if (!program.empty()) {
                active.name = program;
                active.identifier = program;
            }
            // Looked up by the program's own name, not by the menu entry's, since the table of
            // terminals holds program names and application ids.
            active.terminal = terminalPasteGesture(program);
            // Name and path together identify the window, as different applications can use the
            // same path. The hash serves for comparison only and cannot be turned back into a
            // reference.
            active.window = std::hash<std::string>()(window.service + window.path);
            found.push_back(std::move(active));
            break; // one for each application
        }
    }
    return found;
}

std::vector<AccessibleElement> AtspiAccessibility::windowsOf(std::int32_t pid) {
    const auto applications = children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})
                                  .value_or(std::vector<AccessibleElement>());
    std::vector<AccessibleElement> active;
    std::vector<AccessibleElement> others;
    for (const AccessibleElement& application : applications) {
        // pidOf() answers an optional, and an empty one never equals a pid, so an application
        // whose process is unknown is skipped. Several connections of one process all contribute
        // windows.
        if (bus_.pidOf(QString::fromStdString(application.service)) != pid) {
            continue;
        }
        for (const AccessibleElement& window :
             children(application).value_or(std::vector<AccessibleElement>())) {
            // A window whose state cannot be read goes with the inactive ones instead of being
            // dropped.
            const auto bits = states(window);
            (bits && has(*bits, stateActive) ? active : others).push_back(window);
        }
    }
    // Active windows come first: focusedElement() searches in this order, and menuBar() looks at
    // the first window only.
    active.insert(active.end(), others.begin(), others.end());
    return active;
}

std::optional<AccessibleElement>
AtspiAccessibility::find(const AccessibleElement& window, int depth,
                         const std::function<bool(const AccessibleElement&, std::uint64_t states)>& matches) {
    int visits = 0;
    // A std::function because the lambda has to call itself by name. It walks depth first and
    // shares `visits` across all branches, so once the limit is passed every remaining visit
    // returns at once.
    std::function<std::optional<AccessibleElement>(const AccessibleElement&, int)> visit =
        [&](const AccessibleElement& element, int level) -> std::optional<AccessibleElement> {
        if (++visits > visitLimit) {
            return std::nullopt;
        }
        const auto bits = states(element);
        // Closed menus, hidden pages and the like cannot hold what is looked for.
        if (!bits || (level > 0 && !has(*bits, stateShowing))) {
            return std::nullopt;
        }
        // Tested before the depth check, so an object at the last level can still match, and
        // before the children, so a parent wins over its descendants.
        if (matches(element, *bits)) {
            return element;
        }
        if (level == depth) {
            return std::nullopt;
        }
        for (const AccessibleElement& child : children(element).value_or(std::vector<AccessibleElement>())) {
            if (auto found = visit(child, level + 1)) {
                return found;
            }
        }
        return std::nullopt;
    };
    return visit(window, 0);
}

std::optional<AccessibleElement> AtspiAccessibility::focusedElement(std::int32_t pid) {
    // One state query replaces a walk through the tree while the focus stays put. An object that
    // lost the focus, is hidden or no longer answers is forgotten, and the search starts afresh.
    if (const auto last = lastFocused_.find(pid); last != lastFocused_.end()) {
        const auto bits = states(last->second);
        if (bits && has(*bits, stateFocused) && has(*bits, stateShowing)) {
            return last->second;
        }
        lastFocused_.erase(last);
    }
    for (const AccessibleElement& window : windowsOf(pid)) {
        const auto focused = find(window, focusDepth, [](const AccessibleElement&, std::uint64_t bits) {
            return has(bits, stateFocused);
        });
        if (focused) {
            lastFocused_[pid] = *focused;
            return focused;
        }
    }
    return std::nullopt;
}

std::optional<AccessibleElement> AtspiAccessibility::menuBar(std::int32_t pid) {
    if (const auto last = lastMenuBar_.find(pid); last != lastMenuBar_.end()) {
        const auto bits = states(last->second);
        // The role is checked again as well as the visibility, so a remembered reference that now
        // answers as something else is not taken for the menu bar.
        if (bits && has(*bits, stateShowing) && role(last->second) == "menu bar") {
            return last->second;
        }
        lastMenuBar_.erase(last);
    }
    const std::vector<AccessibleElement> windows = windowsOf(pid);
    if (windows.empty()) {
        return std::nullopt;
    }
    // The state bits go unused here; find() has already left out hidden objects. Each visited
    // object costs a further call for its role.
    const auto found = find(windows.front(), menuBarDepth, [this](const AccessibleElement& e, std::uint64_t) {
        return role(e) == "menu bar";
    });
    // A failed search is not remembered, so the next call walks the window again and can find a
    // menu bar that appeared since.
    if (found) {
        lastMenuBar_[pid] = *found;
    }
    return found;
}

} // namespace quillvoce::atspi
