#include "core/PersonalDictionary.h"
#include "core/TranscriptCleaner.h"
#include "core/WritingStyle.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using quillvoce::WritingStyle;
namespace PD = quillvoce::PersonalDictionary;

// A full dictionary: 100 names and terms, some of several words, some non-ASCII.
std::vector<std::string> dictionary() {
    const char* stems[] = {"DeLuca",     "Zürich",    "iPhone", "Kubernetes",
                           "McAllister", "São Paulo", "東京",   "GraphQL"};
    std::vector<std::string> words;
    for (int i = 0; words.size() < 100; ++i) {
        words.push_back(std::string(stems[i % 8]) + (i < 8 ? "" : std::to_string(i)));
    }
    return words;
}

// About five minutes of speech as the recogniser writes it: ~750 words with punctuation, annotations and
// dictionary words in the wrong case.
std::string transcript() {
    const char* words[] = {"so",  "we",     "met",   "deluca", "in",       "zürich",  "yesterday,", "and",
                           "the", "iphone", "demo",  "went",   "well.",    "then",    "kubernetes", "broke,",
                           "but", "1,000",  "users", "never",  "noticed!", "really?", "ok",         "são"};
    std::string text = "[BLANK_AUDIO] ";
    for (int i = 0; i < 750; ++i) {
        text += words[(i * 7) % 24];
        text += i % 97 == 0 ? " *coughs* " : i % 13 == 0 ? " , " : " ";
    }
    return text + "♪♪\n";
}

void BM_CleanAndStyleVeryCasual(benchmark::State& state) {
    const auto words = dictionary();
    const auto text = transcript();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            quillvoce::apply(WritingStyle::veryCasual, quillvoce::TranscriptCleaner::clean(text), words));
    }
}
BENCHMARK(BM_CleanAndStyleVeryCasual)->Unit(benchmark::kMicrosecond);

void BM_ApplyCasing(benchmark::State& state) {
    const auto words = dictionary();
    const auto text = quillvoce::TranscriptCleaner::clean(transcript());
    for (auto _ : state) {
        benchmark::DoNotOptimize(PD::applyCasing(text, words));
    }
}
BENCHMARK(BM_ApplyCasing)->Unit(benchmark::kMicrosecond);

// Real speech leaves the dictionary at its first word; an echo has to be walked to the end.
void BM_IsPromptEchoSpeech(benchmark::State& state) {
    const auto words = dictionary();
    const auto text = quillvoce::TranscriptCleaner::clean(transcript());
    for (auto _ : state) {
        benchmark::DoNotOptimize(PD::isPromptEcho(text, words));
    }
}
BENCHMARK(BM_IsPromptEchoSpeech)->Unit(benchmark::kMicrosecond);

void BM_IsPromptEchoEcho(benchmark::State& state) {
    const auto words = dictionary();
    std::string text;
    while (text.size() < 4000) {
        text += *PD::prompt(words) + " ";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(PD::isPromptEcho(text, words));
    }
}
BENCHMARK(BM_IsPromptEchoEcho)->Unit(benchmark::kMicrosecond);

} // namespace
