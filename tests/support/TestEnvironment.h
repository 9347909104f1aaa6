#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace quillvoce::test {

// Before any test runs, HOME, the XDG base directories and TMPDIR of the test program point into a
// private temporary tree, removed at exit, so that no test can read or write the real user's files.
// Child processes started by a test inherit the tree. Including this header is enough.
class TestEnvironment {
  public:
    TestEnvironment() {
        if (const char* inherited = std::getenv(rootVariable)) {
            root_ = inherited;
            return;
        }
        const char* outerTemp = std::getenv("TMPDIR");
        std::string pattern = std::string(outerTemp != nullptr && *outerTemp == '/' ? outerTemp : "/tmp") +
                              "/quillvoce-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("quillvoce tests: cannot create a private test directory");
            std::abort();
        }
        root_ = pattern;
        owner_ = true;
        const std::pair<const char*, const char*> places[] = {
            {"HOME", "home"},
            {"XDG_CONFIG_HOME", "config"},
            {"XDG_DATA_HOME", "data"},
            {"XDG_CACHE_HOME", "cache"},
            {"XDG_RUNTIME_DIR", "runtime"},
            {"TMPDIR", "tmp"},
        };
        for (const auto& [variable, name] : places) {
            const std::string path = root_ + "/" + name;
            ::mkdir(path.c_str(), 0700);
            ::setenv(variable, path.c_str(), 1);
        }
        ::setenv(rootVariable, root_.c_str(), 1);
    }

    ~TestEnvironment() {
        if (owner_) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
    }

    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    const std::string& root() const { return root_; }

  private:
    static constexpr const char* rootVariable = "QUILLVOCE_TEST_ROOT";

    std::string root_;
    bool owner_ = false;
};

inline const TestEnvironment testEnvironment;

} // namespace quillvoce::test
