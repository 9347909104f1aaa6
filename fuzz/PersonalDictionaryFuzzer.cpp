// The personal dictionary: typed input to entries, the list's limits, the recogniser's prompt, the echo
// check, and the spelling of entries restored in a transcript, which must match the plain rule.
#include "FuzzCheck.h"
#include "LiteralRules.h"
#include "core/IcuText.h"
#include "core/PersonalDictionary.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace quillvoce;

namespace {

// Holds each entry to the form that parsing must give it. Emptiness is checked before the first
// and last characters are read.
void checkEntries(const std::vector<std::string>& entries) {
    for (const auto& entry : entries) {
        const icu::UnicodeString text = IcuText::fromUtf8(entry);
        fuzz::require(!text.isEmpty(), "no empty entry");
        fuzz::require(IcuText::graphemeCount(text) <= PersonalDictionary::maxEntryLength,
                      "no overlong entry");
        // char32At gives the whole code point even when the index falls on the second half of a
        // surrogate pair, so length() - 1 is enough to reach the last character.
        fuzz::require(!IcuText::isWhiteSpace(text.char32At(0)) &&
                          !IcuText::isWhiteSpace(text.char32At(text.length() - 1)),
                      "no white space at either end of an entry");
        fuzz::require(text.indexOf(u"  ") < 0, "white space inside an entry is collapsed");
        // Only an entry that is nothing but a separator is refused; one that merely contains a
        // comma passes.
        for (const auto separator : {u",", u";", u"\n"}) {
            fuzz::require(text != icu::UnicodeString(separator), "no separator is an entry");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::vector<std::string> typed = PersonalDictionary::parse(input.ConsumeRandomLengthString(400));
    const std::vector<std::string> more = PersonalDictionary::parse(input.ConsumeRandomLengthString(400));
    const std::string transcript = input.ConsumeRemainingBytesAsString();
    checkEntries(typed);

    const std::vector<std::string> list = PersonalDictionary::adding(more, typed);
    // Entries already typed are kept even beyond maxEntries, so a list that starts over the limit
    // may stay that long but not grow.
    fuzz::require(list.size() <= std::max(typed.size(), PersonalDictionary::maxEntries), "the list's limit");
    fuzz::require(std::equal(typed.begin(), typed.end(), list.begin()), "adding keeps the list as it was");

    const std::vector<std::string> words = PersonalDictionary::promptWords(list);
    std::size_t budget = 0;
    for (const auto& word : words) {
        // Two more are charged for each word, the last included: words of 3 and 5 graphemes cost 5
        // + 7 = 12.
        budget += IcuText::graphemeCount(IcuText::fromUtf8(word)) + 2;
    }
    fuzz::require(budget <= PersonalDictionary::maxPromptCharacters, "the prompt's budget");
    fuzz::require(PersonalDictionary::prompt(list).has_value() == !words.empty(), "a prompt for any word");

    // The answer is compared with nothing; the call only has to return.
    PersonalDictionary::isPromptEcho(transcript, list);
    fuzz::requireSame(PersonalDictionary::applyCasing(transcript, list),
                      fuzz::LiteralRules::applyCasing(transcript, list),
                      "the dictionary's spelling restored in whole words");
    return 0;
}
