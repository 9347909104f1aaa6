#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text rules as their comments state them, one regular expression over the whole text per step, with
// none of the shortcuts the core takes for speed (the cut after the last closing delimiter, the look-behind
// that starts a punctuation run only at its beginning, the folded pre-check and the hand-made word
// boundaries of the dictionary's spelling). Slow on long input, which is why the core does not use them.
namespace quillvoce::fuzz::LiteralRules {

std::string clean(std::string_view text);
std::string veryCasual(std::string_view text, const std::vector<std::string>& words);
std::string applyCasing(std::string_view text, const std::vector<std::string>& words);

} // namespace quillvoce::fuzz::LiteralRules
