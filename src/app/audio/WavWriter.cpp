/*
 * Writes a WAV file whose header is kept in step with its data. open() lays down a header with a
 * data size of 0, write() converts floats and shares append() with writePcm16(), and append() puts
 * the bytes after the data counted so far before updateSizes() rewrites the two size fields.
 * dataBytes_ decides both where the next block goes and what the header says, so it grows only
 * after a block is written in full.
 */
#include "app/audio/WavWriter.h"

#include "core/RecordingLimit.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillvoce {

namespace {

constexpr auto sampleRate = static_cast<std::uint32_t>(RecordingLimit::sampleRate);
constexpr std::uint16_t channels = 1;
constexpr std::uint16_t bitsPerSample = 16;
constexpr std::uint16_t blockAlign = channels * bitsPerSample / 8;
constexpr std::uint32_t byteRate = sampleRate * blockAlign;
// The RIFF size field counts 36 header bytes plus the data and must fit in 32 bits, so the data
// may reach 4294967295 - 36 = 4294967259 bytes.
constexpr std::uint32_t maxDataBytes = UINT32_MAX - (WavWriter::headerBytes - 8);
constexpr off_t riffSizeOffset = 4;
constexpr off_t dataSizeOffset = 40;

void put16(unsigned char* at, std::uint16_t value) {
    at[0] = static_cast<unsigned char>(value & 0xff);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xff);
    }
}

std::int16_t pcm16(float sample) {
    if (std::isnan(sample)) {
        return 0;
    }
    // Scaling by 32768 makes -1.0 exactly -32768, while 1.0 would become 32768 and is clamped to
    // 32767; 0.5 gives 16384. The clamp comes before the cast because 16 bits could not hold a
    // larger value.
    return static_cast<std::int16_t>(std::lrint(std::clamp(sample * 32768.0f, -32768.0f, 32767.0f)));
}

// pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. On failure
// errno is left for the caller to read.
bool writeAll(int fd, const unsigned char* bytes, std::size_t count, off_t at) {
    while (count > 0) {
        const ssize_t written = ::pwrite(fd, bytes, count, at);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
        at += written;
    }
    return true;
}

} // namespace

WavWriter::~WavWriter() {
    close();
}

int WavWriter::open(const std::filesystem::path& path) {
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    std::array<unsigned char, headerBytes> header{};
    std::memcpy(&header[0], "RIFF", 4);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    std::memcpy(&header[36], "data", 4);
    put32(&header[4], headerBytes - 8);
    put32(&header[16], 16);
    put16(&header[20], 1); // PCM
    put16(&header[22], channels);
    put32(&header[24], sampleRate);
    put32(&header[28], byteRate);
    put16(&header[32], blockAlign);
    put16(&header[34], bitsPerSample);
    if (!writeAll(fd, header.data(), header.size(), 0)) {
        // Saved first, since closing may change errno.
        const int error = errno;
        ::close(fd);
        return error;
    }
    fd_ = fd;
    dataBytes_ = 0;
    return 0;
}

bool WavWriter::write(std::span<const float> samples) {
    scratch_.resize(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        put16(&scratch_[2 * i], static_cast<std::uint16_t>(pcm16(samples[i])));
    }
    return append(scratch_);
}

bool WavWriter::writePcm16(std::span<const unsigned char> bytes) {
    // Whole samples only.
    return append(bytes.first(bytes.size() & ~std::size_t{1}));
}

bool WavWriter::append(std::span<const unsigned char> bytes) {
    if (fd_ < 0) {
        return false;
    }
    // Compared by subtraction so that no sum can wrap; dataBytes_ stays at or below maxDataBytes
    // because of this check.
    if (bytes.size() > maxDataBytes - dataBytes_) {
        error_ = EFBIG;
        return false;
    }
    const off_t end = static_cast<off_t>(headerBytes + dataBytes_);
    if (!writeAll(fd_, bytes.data(), bytes.size(), end)) {
        // Kept before ftruncate, which may overwrite errno.
        error_ = errno;
        // Drop a partial write so the data stays whole samples that the header covers.
        [[maybe_unused]] const int truncated = ::ftruncate(fd_, end);
        return false;
    }
    dataBytes_ += static_cast<std::uint32_t>(bytes.size());
    // Comes after the data, so a process that dies in between leaves a header that claims too
    // little rather than too much.
    if (!updateSizes()) {
        error_ = errno;
        return false;
    }
    return true;
}

bool WavWriter::updateSizes() {
    std::array<unsigned char, 4> riffSize{};
    std::array<unsigned char, 4> dataSize{};
    put32(riffSize.data(), static_cast<std::uint32_t>(headerBytes - 8) + dataBytes_);
    put32(dataSize.data(), dataBytes_);
    return writeAll(fd_, riffSize.data(), riffSize.size(), riffSizeOffset) &&
           writeAll(fd_, dataSize.data(), dataSize.size(), dataSizeOffset);
}

void WavWriter::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Lets close() run again without effect and makes append() refuse further data; dataBytes_
        // is kept, so samplesWritten() still answers.
        fd_ = -1;
    }
}

} // namespace quillvoce
