#pragma once

#include "SoundServer.h"

#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <span>
#include <string>
#include <unistd.h>

namespace quillvoce::test {

// A microphone that hears exactly what the test writes into it: a pipe source of float samples, made the
// default source for its lifetime. Silence is never added while nothing is written, so a recording holds
// the written frames and nothing else. PulseAudio takes the frames as fast as they are written, PipeWire
// at the pace of real time.
class PipeMicrophone {
  public:
    // The name is made unique, since a source left behind by a killed test may still carry it.
    PipeMicrophone(const std::string& name, unsigned rate, unsigned channels)
        : name_(name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++made())),
          previousDefault_(SoundServer::defaultSource()) {
        const std::string fifo = directory_.path().toStdString() + "/mic.fifo";
        // A media name of its own, too: PipeWire's session manager restores volumes by media name.
        const auto module = SoundServer::loadModule(
            "module-pipe-source source_name=" + name_ + " source_properties=media.name=" + name_ +
            " file=" + fifo + " format=float32le rate=" + std::to_string(rate) +
            " channels=" + std::to_string(channels));
        if (!module) {
            return;
        }
        module_ = *module;
        SoundServer::setSourceVolume(name_, 65536);
        fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        isDefault_ = SoundServer::setDefaultSource(name_);
    }

    ~PipeMicrophone() {
        unload();
        if (!previousDefault_.empty()) {
            SoundServer::setDefaultSource(previousDefault_);
        }
    }

    PipeMicrophone(const PipeMicrophone&) = delete;
    PipeMicrophone& operator=(const PipeMicrophone&) = delete;

    bool ready() const { return module_ >= 0 && fd_ >= 0 && isDefault_; }
    const std::string& name() const { return name_; }

    // Interleaved frames; waits while the server has not taken the previous ones yet, but fails when it
    // takes nothing for ten seconds.
    bool write(std::span<const float> samples) const {
        const auto* bytes = reinterpret_cast<const char*>(samples.data());
        std::size_t left = samples.size_bytes();
        while (left > 0) {
            pollfd writable{fd_, POLLOUT, 0};
            if (::poll(&writable, 1, 10'000) <= 0) {
                return false;
            }
            const ssize_t written = ::write(fd_, bytes, left);
            if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            bytes += written;
            left -= static_cast<std::size_t>(written);
        }
        return true;
    }

    // The source goes away, as when a microphone is unplugged.
    void unload() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (module_ >= 0) {
            SoundServer::unloadModule(module_);
            module_ = -1;
        }
    }

  private:
    static int& made() {
        static int count = 0;
        return count;
    }

    QTemporaryDir directory_;
    std::string name_;
    std::string previousDefault_;
    int module_ = -1;
    int fd_ = -1;
    bool isDefault_ = false;
};

} // namespace quillvoce::test
