#pragma once

#include "app/settings/DefaultsDatabase.h"
#include "app/settings/PreferencesStore.h"
#include "core/RecentDictations.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillvoce {

// The recent dictations, kept in a file of their own so that a transcript whose paste went wrong can be
// copied or pasted again, also after a restart. The file is the database's: private, replaced atomically,
// read again when another process changed it, and kept aside when broken. What is kept follows
// keptDictations: records past it are dropped when the history is opened and at every write. Nothing is
// written while the user's preference says not to keep them, and turning it off deletes the file.
// Main thread only.
class DictationHistory : public QObject {
    Q_OBJECT

  public:
    // Seconds since the epoch.
    using WallClock = std::function<std::int64_t()>;

    DictationHistory(DefaultsDatabase& file, PreferencesStore& preferences, WallClock now = currentTime,
                     QObject* parent = nullptr);

    // $XDG_DATA_HOME/Quillvoce/history.json
    static QString standardFilePath();
    static std::int64_t currentTime();

    // Newest first.
    std::vector<DictationRecord> records() const;
    std::optional<DictationRecord> newest() const;
    // Keeps a transcript as the newest, at the time now, unless the preference says not to keep any.
    void add(std::string text, std::string app, DictationOutcome outcome);
    // Deletes the file. False, with a warning on stderr, when it is still there.
    bool clear();

  signals:
    // After every change this process made.
    void changed();

  private:
    DefaultsDatabase& file_;
    PreferencesStore& preferences_;
    WallClock now_;
};

} // namespace quillvoce
