#pragma once

#include "core/RawValue.h"

#include <string_view>

namespace quillvoce {

// The language handed to the recogniser; the raw value is its language code.
enum class RecognitionLanguage { automatic, english, spanish, portuguese, italian, german, french };

template <> struct RawValues<RecognitionLanguage> {
    static constexpr std::array<std::pair<RecognitionLanguage, std::string_view>, 7> table{{
        {RecognitionLanguage::automatic, "auto"},
        {RecognitionLanguage::english, "en"},
        {RecognitionLanguage::spanish, "es"},
        {RecognitionLanguage::portuguese, "pt"},
        {RecognitionLanguage::italian, "it"},
        {RecognitionLanguage::german, "de"},
        {RecognitionLanguage::french, "fr"},
    }};
};

// UTF-8, as the status menu and the settings picker show it.
constexpr std::string_view displayName(RecognitionLanguage language) {
    switch (language) {
    case RecognitionLanguage::automatic:
        return "Automatic";
    case RecognitionLanguage::english:
        return "English";
    case RecognitionLanguage::spanish:
        return "Español";
    case RecognitionLanguage::portuguese:
        return "Português";
    case RecognitionLanguage::italian:
        return "Italiano";
    case RecognitionLanguage::german:
        return "Deutsch";
    case RecognitionLanguage::french:
        return "Français";
    }
    return {};
}

} // namespace quillvoce
