/*
 * Holds a version's three numbers and its pre-release and build identifiers; parse builds one from
 * text or returns an error, and to_string writes it back.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/expected.h"

namespace zorvik {

// A version by Semantic Versioning 2.0.0.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;     // identifiers after "-"
  std::vector<std::string> build_metadata;  // identifiers after "+"

  static Expected<SemanticVersion> parse(std::string_view text);
  std::string to_string() const;
  // Defaulted, so it compares every field and build metadata counts too.
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

}  // namespace zorvik
