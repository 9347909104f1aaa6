#pragma once

#include "platform/FileOpener.h"

#include <string>
#include <vector>

namespace quillvoce {

// Records the files it is asked to open and answers at once with `answer`.
class FakeFileOpener final : public FileOpener {
  public:
    std::vector<std::string> opened;
    bool answer = true;

    void open(const std::string& path, std::function<void(bool)> done) override {
        opened.push_back(path);
        done(answer);
    }
};

} // namespace quillvoce
