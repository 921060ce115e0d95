#pragma once

// The URL Standard's forbidden host and domain code points (#forbidden-host-code-point,
// #forbidden-domain-code-point), for the bytes of a host: the opaque-host parser and the domain
// check share them.
//
//   if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) ...

namespace zorvik {

constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// A forbidden host code point, a C0 control, "%" or U+007F DELETE.
constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

}  // namespace zorvik
