// A library named like one of ggml's processor variants (libggml-cpu-*.so) that leaves a file at
// $QUILLVOCE_PLANTED_MARK the moment a process loads it: tests plant it where a recogniser must not look.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void markLoaded() {
    if (const char* path = std::getenv("QUILLVOCE_PLANTED_MARK")) {
        if (std::FILE* file = std::fopen(path, "w")) {
            std::fclose(file);
        }
    }
}

} // namespace
