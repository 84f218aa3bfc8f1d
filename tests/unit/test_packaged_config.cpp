// The configuration the package installs as /etc/zade/zade.ini is the one the program writes
// on first run, so an installed server and one run from a build folder start alike; a named
// configuration file that is missing is an error, never silently replaced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/web_server.h"

namespace zade::test {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(PackagedConfig, IsTheDefaultTheProgramWritesAndMustExistWhenNamed) {
  auto dir = std::filesystem::temp_directory_path() / ("zade-config-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  INIClass ini;
  host::HostConfig written = host::loadHostConfig(ini, dir.string());
  std::filesystem::path packaged = std::filesystem::path(ZADE_SOURCE_DIR) / "packaging" / "zade.ini";
  EXPECT_EQ(slurp(dir / "zade.ini"), slurp(packaged)) << "packaging/zade.ini differs from the program's defaults";
  INIClass other;
  host::HostConfig installed = host::loadHostConfig(other, (dir / "datos").string(), packaged.string());
  EXPECT_EQ(installed.httpThreads, written.httpThreads);
  EXPECT_EQ(installed.company, written.company);
  EXPECT_FALSE(std::filesystem::exists(dir / "datos" / "zade.ini")) << "a named file is used in place of the data folder's";
  INIClass missing;
  EXPECT_THROW(host::loadHostConfig(missing, dir.string(), (dir / "no-existe.ini").string()), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "no-existe.ini"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zade::test
