#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace quillvoce {

// Writes mono 16-bit PCM WAV files at the recording rate (RIFF/WAVE, format tag 1).
//
// The header is written first and its sizes are brought up to date after every write, so the file is
// valid and complete up to the last write even when the process dies mid-recording.
class WavWriter {
  public:
    static constexpr std::size_t headerBytes = 44;

    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates or replaces the file (mode 0600). 0, or the errno of the failure.
    int open(const std::filesystem::path& path);
    bool isOpen() const { return fd_ >= 0; }

    // Appends float samples (1.0 = full scale), rounded to 16 bits and clipped to full scale; not a
    // number is written as 0. False when the file could not take them: it then ends where it did before,
    // and error() says why.
    bool write(std::span<const float> samples);
    // Appends samples that are 16-bit PCM already (little-endian, two bytes each), as write() does.
    bool writePcm16(std::span<const unsigned char> bytes);
    // The errno of the last failed write.
    int error() const { return error_; }

    void close();

    std::int64_t samplesWritten() const { return static_cast<std::int64_t>(dataBytes_ / 2); }

  private:
    bool append(std::span<const unsigned char> bytes);
    bool updateSizes();

    int fd_ = -1;
    int error_ = 0;
    std::uint32_t dataBytes_ = 0;
    std::vector<unsigned char> scratch_;
};

} // namespace quillvoce
