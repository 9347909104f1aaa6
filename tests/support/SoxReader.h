/*
 * Runs soxi once for each header field and sox once for the samples, each through a shell, and
 * parses their output into one struct. A single failed command makes the whole read empty, so the
 * numbers are parsed only after every command has exited with zero.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quillvoce::test {

// A WAV file as sox, a reader independent of ours, sees it.
struct SoxWav {
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    std::string encoding;
    // Counted per channel, while pcm interleaves the channels: a stereo file with 100 here has 200
    // entries there.
    std::int64_t samples = 0;
    std::vector<std::int16_t> pcm; // every sample, as 16-bit integers
};

class SoxReader {
  public:
    // Empty when sox cannot read the file.
    static std::optional<SoxWav> read(const std::string& path) {
        SoxWav wav;
        const auto rate = output("soxi -r " + quoted(path));
        const auto channels = output("soxi -c " + quoted(path));
        const auto bits = output("soxi -b " + quoted(path));
        const auto encoding = output("soxi -e " + quoted(path));
        const auto samples = output("soxi -s " + quoted(path));
        const auto pcm = output("sox -q -V1 " + quoted(path) + " -t raw -e signed-integer -b 16 -L -");
        if (!rate || !channels || !bits || !encoding || !samples || !pcm) {
            return std::nullopt;
        }
        wav.sampleRate = std::stoi(*rate);
        wav.channels = std::stoi(*channels);
        wav.bits = std::stoi(*bits);
        wav.encoding = encoding->substr(0, encoding->find('\n'));
        wav.samples = std::stoll(*samples);
        wav.pcm.resize(pcm->size() / 2);
        for (std::size_t i = 0; i < wav.pcm.size(); ++i) {
            // Unsigned bytes keep a low byte of 0x80 or more from sign-extending over the high
            // one: FE FF becomes 0xFFFE, which is -2.
            const auto low = static_cast<unsigned char>((*pcm)[2 * i]);
            const auto high = static_cast<unsigned char>((*pcm)[2 * i + 1]);
            wav.pcm[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
        }
        return wav;
    }

  private:
    static std::string quoted(const std::string& text) {
        std::string result = "'";
        for (const char c : text) {
            // A single quote ends the quoting, adds an escaped quote and starts it again: it's
            // becomes 'it'\''s'.
            result += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return result + "'";
    }

    // The command's standard output; empty when it fails.
    static std::optional<std::string> output(const std::string& command) {
        FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) {
            return std::nullopt;
        }
        std::string text;
        char buffer[65536];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            // Appends by count because raw samples contain zero bytes, which would end a C string
            // early.
            text.append(buffer, count);
        }
        return ::pclose(pipe) == 0 ? std::optional(text) : std::nullopt;
    }
};

} // namespace quillvoce::test
