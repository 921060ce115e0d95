#include "bridge/access_policy.h"

namespace zorvik {

AccessPolicy build_access_policy() {
  return {};
}

}  // namespace zorvik
