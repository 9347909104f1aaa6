#pragma once

#include "HttpsTestServer.h"
#include "TestModels.h"

#include <gtest/gtest.h>
#include <memory>

namespace quillvoce::test {

// One HTTPS test server (and one test CA) for the whole test program, started before the first test and
// stopped after the last, while the application object exists.
class HttpsServerEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        server_ = std::make_unique<HttpsTestServer>();
        if (!server_->start(error_)) {
            server_.reset();
        }
    }
    void TearDown() override { server_.reset(); }

    HttpsTestServer* server() const { return server_.get(); }
    const QString& error() const { return error_; }

  private:
    std::unique_ptr<HttpsTestServer> server_;
    QString error_;
};

inline HttpsServerEnvironment* const httpsServerEnvironment = [] {
    auto* environment = new HttpsServerEnvironment;
    testing::AddGlobalTestEnvironment(environment);
    return environment;
}();

// The running server; a test that cannot have it fails loudly (use with ASSERT_TRUE).
inline HttpsTestServer* httpsServer() {
    if (httpsServerEnvironment->server() == nullptr) {
        ADD_FAILURE() << "the HTTPS test server did not start: "
                      << httpsServerEnvironment->error().toStdString();
    }
    return httpsServerEnvironment->server();
}

// The running server with the generated test models under their file names; none (after a failure) when
// it cannot serve them.
inline HttpsTestServer* httpsServerWithTestModels() {
    HttpsTestServer* server = httpsServer();
    if (server == nullptr) {
        return nullptr;
    }
    for (const WhisperModel model : allCases<WhisperModel>()) {
        if (!server->addFile(TestModels::fileNameOf(model), TestModels::contents(model))) {
            ADD_FAILURE() << "the HTTPS test server cannot serve "
                          << TestModels::fileNameOf(model).toStdString();
            return nullptr;
        }
    }
    return server;
}

} // namespace quillvoce::test
