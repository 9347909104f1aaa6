#pragma once

#include <QString>
#include <optional>

// The per-user places of the freedesktop base directory conventions, read from the environment on every
// call. A variable counts only when it holds an absolute path; otherwise the conventional default applies.
namespace quillvoce::XdgPaths {

// $HOME, else the home directory in the user database.
QString home();
// $XDG_CONFIG_HOME, else ~/.config.
QString configHome();
// $XDG_DATA_HOME, else ~/.local/share.
QString dataHome();
// $XDG_CACHE_HOME, else ~/.cache.
QString cacheHome();

} // namespace quillvoce::XdgPaths
