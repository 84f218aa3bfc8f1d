// Fixture for tests that talk to the web server in the process: the test's fresh database, a
// server on a free loopback port over a data folder of the test's own, stopped and removed
// after the test.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/web_server.h"
#include "support/fixture.h"

namespace zade::test {

class WebServerTest : public ZadeTest {
 protected:
  // Starts a server with these settings, stopping the one before: the data folder stays, so a
  // server started again finds what the one before left there.
  void serve(host::HostConfig config = {}) {
    if (dataDir.empty())
      dataDir = (std::filesystem::temp_directory_path() / ("zade-web-" + std::to_string(::getpid()) + "-" + std::to_string(++counter())))
                    .string();
    if (server) server->stop(5000);
    server = std::make_unique<host::WebServer>(std::move(config), dataDir, std::string(ZADE_SOURCE_DIR) + "/web");
    ASSERT_TRUE(server->start("127.0.0.1", 0));
  }
  void TearDown() override {
    if (server) server->stop(5000);
    server.reset();
    if (!dataDir.empty()) std::filesystem::remove_all(dataDir);
    ZadeTest::TearDown();
  }
  std::string dataDir;
  std::unique_ptr<host::WebServer> server;
};

}  // namespace zade::test
