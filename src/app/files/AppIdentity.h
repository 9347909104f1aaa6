/*
 * Holds the folder name under which the per-user data paths are built.
 */
#pragma once

namespace quillvoce::AppIdentity {
inline constexpr const char* name = "Quillvoce";
} // namespace quillvoce::AppIdentity
