#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace quillvoce::test {

// The private sound server that scripts/ci/with-pulseaudio starts (PULSE_SERVER names it), driven with
// pactl the way a user or the desktop would change it.
class SoundServer {
  public:
    static bool reachable() { return pactl("info").has_value(); }

    // pactl's output; empty when it fails.
    static std::optional<std::string> pactl(const std::string& arguments) {
        FILE* pipe = ::popen(("pactl " + arguments + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) {
            return std::nullopt;
        }
        std::string text;
        char buffer[4096];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            text.append(buffer, count);
        }
        return ::pclose(pipe) == 0 ? std::optional(text) : std::nullopt;
    }

    static std::optional<int> loadModule(const std::string& arguments) {
        const auto index = pactl("load-module " + arguments);
        return index ? std::optional(std::stoi(*index)) : std::nullopt;
    }

    static bool unloadModule(int index) {
        return pactl("unload-module " + std::to_string(index)).has_value();
    }

    static std::string defaultSource() {
        const auto name = pactl("get-default-source");
        return name ? name->substr(0, name->find('\n')) : std::string();
    }

    // Returns once the server reports the new default: PipeWire's session manager applies it a moment
    // after pactl returns.
    static bool setDefaultSource(const std::string& name) {
        if (!pactl("set-default-source " + name)) {
            return false;
        }
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (defaultSource() == name) {
                return true;
            }
            ::usleep(10'000);
        }
        return false;
    }

    // The raw volume of every channel (65536 is full volume).
    static std::vector<std::uint32_t> sourceVolume(const std::string& name) {
        std::vector<std::uint32_t> channels;
        const auto text = pactl("get-source-volume " + name);
        if (!text) {
            return channels;
        }
        const std::regex channel(R"(: (\d+) /)");
        for (auto it = std::sregex_iterator(text->begin(), text->end(), channel);
             it != std::sregex_iterator(); ++it) {
            channels.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1])));
        }
        return channels;
    }

    // How many connections the process `pid` holds to the server.
    static int clientsOf(pid_t pid) {
        const auto text = pactl("list clients");
        if (!text) {
            return -1;
        }
        const std::string property = "application.process.id = \"" + std::to_string(pid) + "\"";
        int count = 0;
        for (std::size_t at = text->find(property); at != std::string::npos;
             at = text->find(property, at + property.size())) {
            ++count;
        }
        return count;
    }

    static bool setSourceVolume(const std::string& name, std::uint32_t raw) {
        return pactl("set-source-volume " + name + " " + std::to_string(raw)).has_value();
    }
};

} // namespace quillvoce::test
