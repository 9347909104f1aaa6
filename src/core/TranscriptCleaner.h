#pragma once

#include <string>
#include <string_view>

// Strips what the recogniser writes besides words (bracketed annotations, starred sound descriptions,
// music notes) and repairs the spacing those removals and the recogniser leave behind.
namespace quillvoce::TranscriptCleaner {

std::string clean(std::string_view text);

} // namespace quillvoce::TranscriptCleaner
