#pragma once

namespace zorvik {

// The compiled-in permission set.
class AccessPolicy {
 public:
  bool has_app_manifest() const { return false; }
};

AccessPolicy build_access_policy();

}  // namespace zorvik
