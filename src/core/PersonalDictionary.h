#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every rule about the user's list of names and terms: how typed input becomes entries, which entries
// reach the recogniser's prompt, how their spelling is restored in a transcript, and how a transcript
// that merely repeats the prompt is recognised. Lengths count user-perceived characters.
namespace quillvoce::PersonalDictionary {

inline constexpr std::size_t maxEntries = 100;
inline constexpr std::size_t maxEntryLength = 40;
// Each entry counts its length plus 2 for the separator.
inline constexpr std::size_t maxPromptCharacters = 600;

// Splits at commas, semicolons and line feeds, collapses white space, drops empty and overlong pieces.
std::vector<std::string> parse(std::string_view text);

// Appends the entries not yet present (ignoring case), the first written form winning, up to maxEntries.
std::vector<std::string> adding(const std::vector<std::string>& newEntries,
                                const std::vector<std::string>& list);

// The leading entries that fit the prompt budget; the first entry that does not fit ends the prompt.
std::vector<std::string> promptWords(const std::vector<std::string>& list);

// "Anna, DeLuca, Zürich." for those three entries; none for an empty list.
std::optional<std::string> prompt(const std::vector<std::string>& list);

// Every whole-word, case-insensitive occurrence of an entry of two or more characters spelled as the entry,
// longest entries first.
std::string applyCasing(std::string_view text, const std::vector<std::string>& words);

// True when the text has at least three words and all of them are words of the entries.
bool isPromptEcho(std::string_view text, const std::vector<std::string>& words);

} // namespace quillvoce::PersonalDictionary
