#include "common/system/os_version.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <fstream>
#include <string>

namespace zorvik {
namespace {

// The kernel's release, then the distribution's name as os-release gives it, without quotes.
TEST(OsVersion, KernelReleaseAndDistribution) {
  utsname name{};
  ASSERT_EQ(uname(&name), 0);
  std::string distribution;
  std::ifstream file("/etc/os-release");
  for (std::string line; std::getline(file, line);)
    if (line.starts_with("PRETTY_NAME=\"") && line.ends_with("\""))
      distribution = line.substr(13, line.size() - 14);
  const std::string expected = std::string(name.sysname) + " " + name.release;
  if (distribution.empty())
    EXPECT_TRUE(os_version().starts_with(expected)) << os_version();
  else
    EXPECT_EQ(os_version(), expected + " (" + distribution + ")");
}

}  // namespace
}  // namespace zorvik
