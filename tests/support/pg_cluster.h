// The PostgreSQL cluster of ZADE_TEST_PG stopped and started again under the test, with the
// project's own script, when ZADE_TEST_PG_DIR names its folder (scripts/test.sh sets it).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/fixture.h"

namespace zade::test {

inline bool canRestartCluster() { return onPostgres() && std::getenv("ZADE_TEST_PG_DIR"); }

inline void restartCluster() {
  std::string url = std::getenv("ZADE_TEST_PG");
  size_t colon = url.rfind(':'), slash = url.find('/', colon);
  std::string port = url.substr(colon + 1, slash - colon - 1);
  std::string script = std::string(ZADE_SOURCE_DIR) + "/scripts/pg-cluster.sh";
  std::string dir = std::getenv("ZADE_TEST_PG_DIR");
  std::string cmd = "bash '" + script + "' stop '" + dir + "' " + port + " && bash '" + script + "' start '" + dir +
                    "' " + port + " >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace zade::test
