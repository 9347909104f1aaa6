/*
 * Pins the catalogue of speech models and the errors of the model store to literal values, so that
 * an unintended change to either shows up as a failure. The catalogue test walks the enumeration
 * in step with a table of expected rows and compares what the lookup functions return for each
 * model. The other two tests check that raw values match exactly and that error codes convert to
 * the general error type with the right domain and sentence.
 */
#include "app/models/WhisperModel.h"

#include "app/models/ModelStoreError.h"

#include <gtest/gtest.h>
#include <string_view>

namespace quillvoce {
namespace {

// The empty check is needed because the search also returns npos for empty text, which would
// otherwise pass as valid hex.
bool isLowercaseHex(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TEST(WhisperModel, CatalogueOrderNamesAndSizes) {
    struct Row {
        WhisperModel model;
        std::string_view raw, display, file;
        std::int64_t size;
        std::string_view summary, memory;
        DigestAlgorithm algorithm;
        std::size_t digestLength;
    };
    // The order of the rows is part of the expectation: row i must describe the i-th case of the
    // enumeration.
    const Row rows[] = {
        {WhisperModel::base, "base", "Quillvoce XS", "ggml-base.bin", 147'951'465,
         "Fastest. Good for short, clear dictation.", "0.4 GB", DigestAlgorithm::sha256, 64},
        {WhisperModel::small, "small", "Quillvoce S", "ggml-small.bin", 487'601'967,
         "Fast. Fewer mistakes than XS.", "0.8 GB", DigestAlgorithm::sha1, 40},
        {WhisperModel::turbo, "turbo", "Quillvoce XL", "ggml-large-v3-turbo-q5_0.bin", 574'041'195,
         "Most accurate. Best for long or noisy dictation.", "0.8 GB", DigestAlgorithm::sha256, 64},
    };
    const auto cases = allCases<WhisperModel>();
    // This has to stop the test on a mismatch, since the loop below uses the same index for both
    // lists and could read past the end of the rows.
    ASSERT_EQ(cases.size(), std::size(rows));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(cases[i], row.model);
        EXPECT_EQ(rawValue(row.model), row.raw);
        EXPECT_EQ(fromRawValue<WhisperModel>(row.raw), row.model);
        EXPECT_EQ(displayName(row.model), row.display);
        EXPECT_EQ(fileName(row.model), row.file);
        EXPECT_EQ(expectedSize(row.model), row.size);
        EXPECT_EQ(summary(row.model), row.summary);
        EXPECT_EQ(memoryEstimate(row.model), row.memory);
        EXPECT_EQ(digestAlgorithm(row.model), row.algorithm);
        // Two hex digits stand for one byte: SHA-256 gives 32 bytes and 64 digits, SHA-1 gives 20
        // bytes and 40 digits.
        EXPECT_EQ(expectedDigest(row.model).size(), row.digestLength);
        EXPECT_TRUE(isLowercaseHex(expectedDigest(row.model)));
    }
}

TEST(WhisperModel, RawValuesAreExact) {
    // Matching neither folds case nor trims: "Base" and "base " are both refused although "base"
    // is a raw value.
    for (const char* foreign : {"", "Base", "BASE", "base ", "medium", "large", "turbo\n", "smäll"}) {
        EXPECT_EQ(fromRawValue<WhisperModel>(foreign), std::nullopt) << foreign;
    }
}

TEST(ModelStoreError, SentencesAndConversion) {
    EXPECT_EQ(description(ModelStoreError::missingModel),
              QStringLiteral("Select or install a speech model in Settings."));
    EXPECT_EQ(description(ModelStoreError::invalidDownload),
              QStringLiteral("The model file failed verification. Please download it again."));
    for (const int status : {404, 500, 503}) {
        const Error error = httpError(status);
        EXPECT_TRUE(error.is(ModelStoreError::http));
        EXPECT_FALSE(error.is(ModelStoreError::invalidDownload));
        // The status replaces %1, so 404 reads "The model server returned HTTP 404. Please try
        // again."
        EXPECT_EQ(error.description,
                  QStringLiteral("The model server returned HTTP %1. Please try again.").arg(status));
    }
    // Copy initialisation compiles only while the conversion from the enumeration to Error stays
    // implicit.
    const Error invalid = ModelStoreError::invalidDownload;
    EXPECT_EQ(invalid.domain, ErrorDomain::modelStore);
    EXPECT_EQ(invalid.description, description(ModelStoreError::invalidDownload));
}

} // namespace
} // namespace quillvoce
