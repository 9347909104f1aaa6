/*
 * Copies a range of samples out of a recording into a second WAV file. The source is read with
 * pread at explicit offsets while WavWriter builds the destination's header and data, so the
 * loop's byte position is the only progress to track. A failure on either file ends the copy with
 * its errno, and what was already written to the destination stays there.
 */
#include "app/audio/WavExcerpt.h"

#include "app/audio/WavWriter.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace quillvoce::WavExcerpt {

namespace {

// Copied in pieces of a few seconds, so that a long excerpt needs little memory.
constexpr std::int64_t piece = 64 * 1024;

} // namespace

Result<void> write(const QString& recording, std::int64_t from, std::int64_t to, const QString& destination) {
    const int source = ::open(QFile::encodeName(recording).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return Error::fromErrno(errno);
    }
    WavWriter excerpt;
    if (const int error = excerpt.open(QFile::encodeName(destination).toStdString()); error != 0) {
        ::close(source);
        return Error::fromErrno(error);
    }
    std::vector<unsigned char> bytes;
    // Frames become byte offsets into the audio, two bytes each, with negative bounds taken as 0:
    // a from of 16000 starts at byte 32000, file offset 32044.
    std::int64_t at = std::max<std::int64_t>(from, 0) * 2;
    const std::int64_t end = std::max<std::int64_t>(to, 0) * 2;
    while (at < end) {
        bytes.resize(static_cast<std::size_t>(std::min(piece, end - at)));
        const ssize_t got =
            ::pread(source, bytes.data(), bytes.size(), static_cast<off_t>(WavWriter::headerBytes + at));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            ::close(source);
            return Error::fromErrno(error);
        }
        // Whole samples: the recorder may be writing the next one now.
        const auto whole = static_cast<std::size_t>(got) & ~std::size_t{1};
        // End of file or a lone odd byte: the excerpt ends here and still counts as a success.
        if (whole == 0) {
            break;
        }
        if (!excerpt.writePcm16(std::span(bytes.data(), whole))) {
            ::close(source);
            return Error::fromErrno(excerpt.error());
        }
        at += static_cast<std::int64_t>(whole);
    }
    ::close(source);
    return {};
}

} // namespace quillvoce::WavExcerpt
