#include "app/app_descriptor.h"

// On its own, so that the end-to-end build can put its stand-in server in the maker's place.
#ifndef ZORVIK_MAKER_HOST
#error "ZORVIK_MAKER_HOST must name the maker's host"
#endif

namespace zorvik {

std::string_view maker_host() {
  return ZORVIK_MAKER_HOST;
}

}  // namespace zorvik
