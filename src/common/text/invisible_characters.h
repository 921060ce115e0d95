#pragma once

// The characters that change how the text around them reads without showing themselves: Unicode's
// format characters (general category Cf: the bidi embeddings, overrides and isolates, the zero
// width spaces and joiners, the byte order mark, the tag characters, …) and its controls (Cc).
// A name shown to the user drops them, so that what is shown is what is there:
// "report\u202Efdp.sh" would read "reportsh.pdf".
//
//   if (is_format_character(U'\u202E')) ...  // RIGHT-TO-LEFT OVERRIDE: true
//   if (is_control_character(U'\u0085')) ... // NEXT LINE, a C1 control: true

namespace zorvik {

// General category Cf in Unicode 16.0.
bool is_format_character(char32_t code_point);

// General category Cc: C0, DEL and C1.
constexpr bool is_control_character(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

}  // namespace zorvik
