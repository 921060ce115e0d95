#include <cstdlib>
#include <string>

#include "app/app_descriptor.h"

// The end-to-end build's maker's host: the test's stand-in server on this machine, at the port
// the test names in ZORVIK_E2E_PORT, so that tests with a server each run side by side.
namespace zorvik {

std::string_view maker_host() {
  static const std::string host = [] {
    const char* port = std::getenv("ZORVIK_E2E_PORT");
    return std::string("localhost:") + (port ? port : "");
  }();
  return host;
}

}  // namespace zorvik
