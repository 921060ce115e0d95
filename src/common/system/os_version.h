#pragma once

#include <string>

namespace zorvik {

// The operating system this process runs on, as a person supporting it wants to read it:
//   Windows: "Windows 10.0.22631.3447" (major, minor, build and update revision as the system
//            reports them, whatever the executable's manifest says), and " (Wine 8.0)" under Wine;
//   Linux:   "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))": the kernel's release and
//            the distribution's PRETTY_NAME from os-release, when there is one.
std::string os_version();

}  // namespace zorvik
