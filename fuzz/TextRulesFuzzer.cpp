// The transcript cleaning and the writing styles (with the dictionary's casing in the very casual one):
// none may crash, and each fast path must give what the plain rule gives.
#include "FuzzCheck.h"
#include "LiteralRules.h"
#include "core/PersonalDictionary.h"
#include "core/TranscriptCleaner.h"
#include "core/WritingStyle.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace quillvoce;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::vector<std::string> words = PersonalDictionary::parse(input.ConsumeRandomLengthString(200));
    const std::string text = input.ConsumeRemainingBytesAsString();

    fuzz::requireSame(TranscriptCleaner::clean(text), fuzz::LiteralRules::clean(text),
                      "cleaning: annotations cut after the last closing delimiter");
    fuzz::require(apply(WritingStyle::formal, text, words) == text, "the formal style changes nothing");
    // The casual style has no shortcut of its own; it only has to hold up.
    apply(WritingStyle::casual, text, words);
    fuzz::requireSame(apply(WritingStyle::veryCasual, text, words),
                      fuzz::LiteralRules::veryCasual(text, words),
                      "very casual: punctuation runs and the dictionary's spelling");
    return 0;
}
