/*
 * Checks the two types that report how an operation ended: Error, which carries a domain, a code
 * and a sentence, and Result, which is a value, an error or cancelled. A small sample enum goes
 * through the same conversion as a real service error, from enum value to Error and from there
 * into a Result.
 */
#include "QtPrinters.h"
#include "app/runtime/Error.h"
#include "app/runtime/Result.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <variant>

namespace quillvoce {

namespace {
// Counting starts at 1, so noModel has the code 2 that the first test expects.
enum class SampleError { diskFull = 1, noModel };

// Supplies the sentence that an Error made from a SampleError carries.
QString description(SampleError error) {
    return error == SampleError::diskFull
               ? QStringLiteral("The disk is full.")
               : QStringLiteral("No speech model is installed. Open Settings… to get one.");
}
} // namespace

// A specialization has to stand in a namespace that encloses its template, so the unnamed one is
// closed for it and opened again. It also has to come before the first conversion that uses it.
template <> struct ErrorDomainOf<SampleError> { static constexpr ErrorDomain value = ErrorDomain::recorder; };

namespace {

TEST(ErrorTest, ServiceErrorConvertsWithItsSentence) {
    const Error error = SampleError::noModel;
    EXPECT_EQ(error.domain, ErrorDomain::recorder);
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.description, QStringLiteral("No speech model is installed. Open Settings… to get one."));
    EXPECT_TRUE(error.is(SampleError::noModel));
    EXPECT_FALSE(error.is(SampleError::diskFull));
    EXPECT_FALSE(Error::fromErrno(2).is(SampleError::noModel)) << "same code, other domain";
}

TEST(ErrorTest, PlatformErrorsCarryThePlatformsMessage) {
    const struct {
        int errnum;
        const char* message;
    } cases[] = {
        {ENOENT, "No such file or directory"},
        {ENOSPC, "No space left on device"},
        {EACCES, "Permission denied"},
    };
    for (const auto& c : cases) {
        const Error error = Error::fromErrno(c.errnum);
        EXPECT_EQ(error.domain, ErrorDomain::system);
        EXPECT_EQ(error.code, c.errnum);
        EXPECT_EQ(error.description, QString::fromUtf8(c.message));
    }
}

// Adds up the three answers as 0 or 1. A sum of 1 means that exactly one state holds, which
// checking a single state would not show.
template <class R> int statesHeld(const R& result) {
    return int(result.hasValue()) + int(result.isError()) + int(result.isCancelled());
}

TEST(ResultTest, HoldsExactlyOneOfValueErrorAndCancelled) {
    const Result<QString> value = QStringLiteral("Grüße");
    const Result<QString> failure = SampleError::diskFull;
    const Result<QString> stopped = cancelled;
    // Pointers let the loop visit the results without copying them.
    for (const auto* result : {&value, &failure, &stopped}) {
        EXPECT_EQ(statesHeld(*result), 1);
    }
    EXPECT_TRUE(value.hasValue());
    EXPECT_EQ(value.value(), QStringLiteral("Grüße"));
    EXPECT_TRUE(failure.isError());
    EXPECT_TRUE(failure.error().is(SampleError::diskFull));
    EXPECT_TRUE(stopped.isCancelled());
    EXPECT_FALSE(stopped.isError()) << "cancellation is never a failure";
}

TEST(ResultTest, VoidResultHasTheSameThreeStates) {
    // A Result<void> built from nothing stands for success.
    const Result<void> done;
    const Result<void> failure = Error::fromErrno(ENOSPC);
    const Result<void> stopped = cancelled;
    for (const auto* result : {&done, &failure, &stopped}) {
        EXPECT_EQ(statesHeld(*result), 1);
    }
    EXPECT_TRUE(done.hasValue());
    EXPECT_EQ(failure.error().code, ENOSPC);
    EXPECT_TRUE(stopped.isCancelled());
}

TEST(ResultTest, ReadingWhatIsNotThereThrowsInsteadOfInventingAValue) {
    const Result<int> stopped = cancelled;
    // A cancelled result has neither a value nor an error, so both calls throw. The cast to void
    // discards the returned value on purpose.
    EXPECT_THROW((void)stopped.value(), std::bad_variant_access);
    EXPECT_THROW((void)stopped.error(), std::bad_variant_access);
    const Result<int> value = 7;
    EXPECT_THROW((void)value.error(), std::bad_variant_access);
}

TEST(ResultTest, AFailurePassesOnAsAnotherTypeAndStaysWhatItWas) {
    // A caller with another return type can hand a failure on this way, with its error unchanged.
    const Result<void> failed = Result<int>(Error::fromErrno(ENOSPC)).failure<void>();
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(failed.error(), Error::fromErrno(ENOSPC));
    // Cancellation has no error to carry over and has to stay cancelled under the new type.
    EXPECT_TRUE(Result<QString>(cancelled).failure<int>().isCancelled());
}

} // namespace
} // namespace quillvoce
