#include "app/models/FileDigest.h"

#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace quillvoce {
namespace {

double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The streaming digest of a model-sized file. The file is named by QUILLVOCE_DIGEST_FILE;
// bench/digest-vs-openssl.sh makes a 512 MB one and compares the figures with OpenSSL's in-memory speed.
void digestFile(benchmark::State& state, DigestAlgorithm algorithm) {
    const char* path = std::getenv("QUILLVOCE_DIGEST_FILE");
    if (path == nullptr) {
        state.SkipWithError("QUILLVOCE_DIGEST_FILE names no file (bench/digest-vs-openssl.sh makes one)");
        return;
    }
    const QString file = QString::fromLocal8Bit(path);
    const double hashingStart = threadSeconds();
    for (auto _ : state) {
        const Result<QString> digest = FileDigest::compute(algorithm, file, {});
        if (!digest.hasValue()) {
            state.SkipWithError("the file could not be read");
            return;
        }
        benchmark::DoNotOptimize(digest.value());
    }
    const auto bytes = static_cast<double>(state.iterations() * QFileInfo(file).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // This thread only hashes while the other reads: its own speed shows whether reading slows hashing.
    state.counters["hashing_thread_bytes_per_second"] = bytes / (threadSeconds() - hashingStart);
}

// Speeds by wall-clock time; the processor time is the whole process's, so that it counts the second thread
// that reads the file too.
BENCHMARK_CAPTURE(digestFile, sha256, DigestAlgorithm::sha256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(digestFile, sha1, DigestAlgorithm::sha1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

} // namespace
} // namespace quillvoce
