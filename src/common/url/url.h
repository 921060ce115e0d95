#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/system/expected.h"

// URLs parsed and serialised as the WHATWG URL Standard has it, so they agree with the web view's.
// Hosts go through the standard's IDNA processing (UTS #46, Unicode 16.0 tables). A malformed
// input is an error whose text says why.
//
//   auto u = Url::parse("http://example.com/a?b");  // u->pathname() == "/a", u->query() == "b"
//   auto r = Url::parse("../c", &*u);              // r->href() == "http://example.com/c"
//
// tests/common/url/wpt/ holds the standard's own conformance data, which the parser is tested on.

namespace zorvik {

// A URL parsed by the WHATWG URL Standard's basic URL parser and kept in its serialised form.
class Url {
 public:
  // Parses `input` against an optional base. The error text says what was wrong.
  static Expected<Url> parse(std::string_view input, const Url* base = nullptr);

  const std::string& href() const { return href_; }
  std::string_view scheme() const;  // without ":"
  std::string_view username() const;
  std::string_view password() const;
  bool has_host() const { return host_start_ != npos; }
  std::string_view host() const;  // serialised host; empty when the host is null
  std::optional<std::uint16_t> port() const { return port_; }  // absent when default or none
  std::string_view pathname() const;
  std::optional<std::string_view> query() const;     // without "?"
  std::optional<std::string_view> fragment() const;  // without "#"
  bool is_special() const;
  bool has_opaque_path() const { return opaque_path_; }
  std::string origin() const;  // serialised origin, "null" when opaque

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  static constexpr std::size_t npos = std::string::npos;
  std::string href_;
  // Component boundaries inside href_.
  std::size_t scheme_end_ = 0;  // index of ':'
  std::size_t username_start_ = npos, username_end_ = npos;
  std::size_t password_start_ = npos, password_end_ = npos;
  std::size_t host_start_ = npos, host_end_ = npos;
  std::size_t path_start_ = 0, path_end_ = 0;
  std::size_t query_start_ = npos;     // index after '?'
  std::size_t fragment_start_ = npos;  // index after '#'
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;

  friend class UrlBuilder;
};

// The default port of a special scheme, absent for others.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace zorvik
