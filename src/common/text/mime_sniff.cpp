/*
 * Names a body's format from its leading bytes. A table of signatures, each pairing a MIME type
 * with a predicate built from small byte-comparison helpers, is tried in order, and the first
 * match wins. Only when none matches are the text rules tried: the HTML tag list, then an XML
 * declaration after whitespace, then a leading "#!". Every check is bounded by the body size, so a
 * short or empty body fails each test and yields no type.
 */
#include "common/text/mime_sniff.h"

#include <array>
#include <string_view>

namespace zorvik {
namespace {

using namespace std::literals;
using Bytes = std::span<const std::uint8_t>;

// Testing size < offset first keeps body.size() - offset from wrapping: at(body, 257, "ustar") on
// a 100-byte body returns false.
bool at(Bytes body, std::size_t offset, std::string_view signature) {
  if (body.size() < offset || body.size() - offset < signature.size())
    return false;
  for (std::size_t i = 0; i < signature.size(); ++i)
    if (body[offset + i] != static_cast<std::uint8_t>(signature[i]))
      return false;
  return true;
}

bool starts(Bytes body, std::string_view signature) {
  return at(body, 0, signature);
}

// ISO base media files: a "ftyp" box whose major brand names the format.
bool ftyp_brand(Bytes body, std::initializer_list<std::string_view> brands) {
  // The box type is read at offset 4 and the brand at offset 8. Each brand is four bytes, so
  // trailing spaces, as in "M4V ", are part of it.
  if (!at(body, 4, "ftyp"))
    return false;
  for (auto brand : brands)
    if (at(body, 8, brand))
      return true;
  return false;
}

// Bytes 4 to 7 are not examined; only the "RIFF" tag and the form at offset 8 decide.
bool riff(Bytes body, std::string_view form) {
  return starts(body, "RIFF") && at(body, 8, form);
}

// The needle must lie wholly inside the first min(size, limit) bytes; when the body is shorter
// than the needle, the loop never runs.
bool contains_within(Bytes body, std::size_t limit, std::string_view needle) {
  const std::size_t end = body.size() < limit ? body.size() : limit;
  for (std::size_t i = 0; i + needle.size() <= end; ++i)
    if (at(body, i, needle))
      return true;
  return false;
}

// Shares its first byte with the JPEG, JXL and AAC tests, but the second bytes differ, so their
// table order does not decide between them.
bool is_mp3_frame(Bytes body) {
  return body.size() >= 2 && body[0] == 0xFF &&
         (body[1] == 0xFB || body[1] == 0xF3 || body[1] == 0xF2);
}

bool is_aac_frame(Bytes body) {
  return body.size() >= 2 && body[0] == 0xFF && (body[1] == 0xF1 || body[1] == 0xF9);
}

// matches is a plain function pointer; the table's captureless lambdas and is_aac_frame convert to
// it, so no entry carries state.
struct Signature {
  std::string_view mime;
  bool (*matches)(Bytes);
};

// Order matters where signatures overlap: the more specific form of a container comes first.
constexpr std::array non_text_signatures{
    // WebAssembly, executables and object files
    Signature{"application/wasm", [](Bytes b) { return starts(b, "\0asm\x01\0\0\0"sv); }},
    Signature{"application/x-executable",
              [](Bytes b) {
                // The literal is split because a hex escape takes every following hex digit, and
                // "\x7FELF" would absorb the E into the escape.
                return starts(b,
                              "\x7F"
                              "ELF"sv);
              }},
    Signature{"application/vnd.microsoft.portable-executable",
              [](Bytes b) { return starts(b, "MZ"sv); }},
    Signature{"application/x-mach-binary",
              [](Bytes b) {
                // Four 4-byte forms; the last two are the first two with their bytes reversed.
                return starts(b, "\xFE\xED\xFA\xCE"sv) || starts(b, "\xFE\xED\xFA\xCF"sv) ||
                       starts(b, "\xCE\xFA\xED\xFE"sv) || starts(b, "\xCF\xFA\xED\xFE"sv);
              }},
    Signature{"application/vnd.android.dex", [](Bytes b) { return starts(b, "dex\n"sv); }},
    Signature{"application/x-llvm", [](Bytes b) { return starts(b, "BC\xC0\xDE"sv); }},
    Signature{"application/x-unix-archive", [](Bytes b) { return starts(b, "!<arch>\n"sv); }},
    // e-books
    Signature{"application/epub+zip",
              [](Bytes b) {
                // Placed ahead of application/zip, whose test these first four bytes also pass;
                // the text must sit exactly at offset 30.
                return starts(b, "PK\x03\x04"sv) && at(b, 30, "mimetypeapplication/epub+zip"sv);
              }},
    Signature{"application/x-mobipocket-ebook", [](Bytes b) { return at(b, 60, "BOOKMOBI"sv); }},
    // images
    Signature{"image/png", [](Bytes b) { return starts(b, "\x89PNG\r\n\x1A\n"sv); }},
    Signature{"image/jpeg", [](Bytes b) { return starts(b, "\xFF\xD8\xFF"sv); }},
    Signature{"image/gif", [](Bytes b) { return starts(b, "GIF87a"sv) || starts(b, "GIF89a"sv); }},
    Signature{"image/webp", [](Bytes b) { return riff(b, "WEBP"sv); }},
    Signature{"image/avif",
              [](Bytes b) {
                // The ISO base media entries test only the brand at offset 8, and their brand
                // lists share no entry, so their order among themselves changes no result.
                return ftyp_brand(b, {"avif"sv, "avis"sv});
              }},
    Signature{"image/heif",
              [](Bytes b) {
                return ftyp_brand(b, {"heic"sv, "heix"sv, "heim"sv, "heis"sv, "mif1"sv, "msf1"sv});
              }},
    Signature{
        "image/jxl",
        [](Bytes b) { return starts(b, "\xFF\x0A"sv) || starts(b, "\0\0\0\x0CJXL \r\n\x87\n"sv); }},
    Signature{"image/jp2", [](Bytes b) { return starts(b, "\0\0\0\x0CjP  \r\n\x87\n"sv); }},
    Signature{"image/tiff", [](Bytes b) { return starts(b, "II*\0"sv) || starts(b, "MM\0*"sv); }},
    Signature{"image/bmp", [](Bytes b) { return starts(b, "BM"sv); }},
    Signature{"image/vnd.microsoft.icon", [](Bytes b) { return starts(b, "\0\0\x01\0"sv); }},
    Signature{"image/x-icon", [](Bytes b) { return starts(b, "\0\0\x02\0"sv); }},
    Signature{"image/vnd.adobe.photoshop", [](Bytes b) { return starts(b, "8BPS"sv); }},
    // video
    Signature{"video/mp4",
              [](Bytes b) {
                return ftyp_brand(b, {"isom"sv, "iso2"sv, "iso5"sv, "mp41"sv, "mp42"sv, "avc1"sv,
                                      "dash"sv, "mmp4"sv, "MSNV"sv});
              }},
    Signature{"video/x-m4v",
              [](Bytes b) {
                return ftyp_brand(b, {"M4V "sv, "M4VH"sv});
              }},
    Signature{"video/quicktime", [](Bytes b) { return ftyp_brand(b, {"qt  "sv}); }},
    Signature{"video/3gpp",
              [](Bytes b) {
                return ftyp_brand(b, {"3gp4"sv, "3gp5"sv, "3gp6"sv});
              }},
    Signature{"video/webm",
              [](Bytes b) {
                // Must precede video/x-matroska, which tests the same four bytes alone; a WebM
                // body lacking "webm" in its first 4096 bytes is reported as Matroska.
                return starts(b, "\x1A\x45\xDF\xA3"sv) && contains_within(b, 4096, "webm"sv);
              }},
    Signature{"video/x-matroska", [](Bytes b) { return starts(b, "\x1A\x45\xDF\xA3"sv); }},
    Signature{"video/x-msvideo", [](Bytes b) { return riff(b, "AVI "sv); }},
    Signature{"video/x-flv", [](Bytes b) { return starts(b, "FLV\x01"sv); }},
    Signature{"video/mpeg",
              [](Bytes b) { return starts(b, "\0\0\x01\xBA"sv) || starts(b, "\0\0\x01\xB3"sv); }},
    Signature{"video/x-ms-asf",
              [](Bytes b) { return starts(b, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv); }},
    // audio
    Signature{"audio/x-m4a", [](Bytes b) { return ftyp_brand(b, {"M4A "sv}); }},
    Signature{"audio/mpeg", [](Bytes b) { return starts(b, "ID3"sv) || is_mp3_frame(b); }},
    Signature{"audio/aac", is_aac_frame},
    Signature{"audio/ogg", [](Bytes b) { return starts(b, "OggS"sv); }},
    Signature{"audio/x-flac", [](Bytes b) { return starts(b, "fLaC"sv); }},
    Signature{"audio/x-wav", [](Bytes b) { return riff(b, "WAVE"sv); }},
    Signature{"audio/midi", [](Bytes b) { return starts(b, "MThd"sv); }},
    Signature{"audio/x-aiff", [](Bytes b) { return starts(b, "FORM"sv) && at(b, 8, "AIFF"sv); }},
    Signature{"audio/amr", [](Bytes b) { return starts(b, "#!AMR"sv); }},
    // fonts
    Signature{"font/woff", [](Bytes b) { return starts(b, "wOFF"sv); }},
    Signature{"font/woff2", [](Bytes b) { return starts(b, "wOF2"sv); }},
    Signature{"font/ttf", [](Bytes b) { return starts(b, "\0\x01\0\0\0"sv); }},
    Signature{"font/otf", [](Bytes b) { return starts(b, "OTTO"sv); }},
    // office documents (the compound file of the older formats; the newer ones are zip archives)
    Signature{"application/x-ole-storage",
              [](Bytes b) { return starts(b, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv); }},
    Signature{"application/rtf", [](Bytes b) { return starts(b, "{\\rtf"sv); }},
    // archives and compressed files
    Signature{"application/zip",
              [](Bytes b) {
                // Accepts three 4-byte openings; the EPUB entry above has already claimed bodies
                // that have the first opening and the right text at offset 30.
                return starts(b, "PK\x03\x04"sv) || starts(b, "PK\x05\x06"sv) ||
                       starts(b, "PK\x07\x08"sv);
              }},
    Signature{"application/gzip", [](Bytes b) { return starts(b, "\x1F\x8B"sv); }},
    Signature{"application/x-bzip2", [](Bytes b) { return starts(b, "BZh"sv); }},
    Signature{"application/x-7z-compressed",
              [](Bytes b) { return starts(b, "7z\xBC\xAF\x27\x1C"sv); }},
    Signature{"application/x-xz",
              [](Bytes b) {
                // Split as at ELF, since 7 is a hex digit; the sv suffix keeps the trailing NUL in
                // the signature, which converting a plain literal to string_view would drop.
                return starts(b,
                              "\xFD"
                              "7zXZ\0"sv);
              }},
    Signature{"application/vnd.rar", [](Bytes b) { return starts(b, "Rar!\x1A\x07"sv); }},
    Signature{"application/zstd", [](Bytes b) { return starts(b, "\x28\xB5\x2F\xFD"sv); }},
    Signature{"application/x-lz4", [](Bytes b) { return starts(b, "\x04\x22\x4D\x18"sv); }},
    Signature{"application/x-compress",
              [](Bytes b) { return starts(b, "\x1F\x9D"sv) || starts(b, "\x1F\xA0"sv); }},
    Signature{"application/x-tar", [](Bytes b) { return at(b, 257, "ustar"sv); }},
    Signature{"application/vnd.ms-cab-compressed", [](Bytes b) { return starts(b, "MSCF"sv); }},
    Signature{"application/x-rpm", [](Bytes b) { return starts(b, "\xED\xAB\xEE\xDB"sv); }},
    Signature{"application/vnd.sqlite3", [](Bytes b) { return starts(b, "SQLite format 3\0"sv); }},
    // documents and others
    Signature{"application/pdf", [](Bytes b) { return starts(b, "%PDF-"sv); }},
    Signature{"application/postscript", [](Bytes b) { return starts(b, "%!PS"sv); }},
    Signature{
        "application/x-shockwave-flash",
        [](Bytes b) { return starts(b, "FWS"sv) || starts(b, "CWS"sv) || starts(b, "ZWS"sv); }},
};

// Tab, LF, FF, CR and space; vertical tab (0x0B) is not among them.
bool is_html_whitespace(std::uint8_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// Returns the index of the first non-whitespace byte, or the size when the body is empty or all
// whitespace.
std::size_t skip_whitespace(Bytes body) {
  std::size_t i = 0;
  while (i < body.size() && is_html_whitespace(body[i]))
    ++i;
  return i;
}

// Only body bytes are folded, a to z up to A to Z, so the pattern must be upper case; the one
// caller's offset never exceeds the size, which keeps the subtraction from wrapping.
bool matches_ignoring_case(Bytes body, std::size_t offset, std::string_view pattern) {
  if (body.size() - offset < pattern.size())
    return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    std::uint8_t c = body[offset + i];
    if (c >= 'a' && c <= 'z')
      c = static_cast<std::uint8_t>(c - 0x20);
    if (c != static_cast<std::uint8_t>(pattern[i]))
      return false;
  }
  return true;
}

}  // namespace

// Tags are tried in list order, and a short tag failing does not end the search: "<body>" matches
// "<B" but is followed by 'o', so the loop goes on to "<BODY", which is followed by '>'.
bool sniffs_as_html(std::span<const std::uint8_t> body) {
  static constexpr std::array<std::string_view, 17> tags{"<!DOCTYPE HTML",
                                                         "<HTML",
                                                         "<HEAD",
                                                         "<SCRIPT",
                                                         "<IFRAME",
                                                         "<H1",
                                                         "<DIV",
                                                         "<FONT",
                                                         "<TABLE",
                                                         "<A",
                                                         "<STYLE",
                                                         "<TITLE",
                                                         "<B",
                                                         "<BODY",
                                                         "<BR",
                                                         "<P",
                                                         "<!--"};
  const std::size_t start = skip_whitespace(body);
  for (auto tag : tags) {
    if (!matches_ignoring_case(body, start, tag))
      continue;
    // A body that ends right after the tag, such as exactly "<html", does not count.
    const std::size_t after = start + tag.size();
    // The tag-terminating byte must be present.
    if (after < body.size() && (body[after] == 0x20 || body[after] == 0x3E))
      return true;
  }
  return false;
}

// The returned views point at string literals, so they remain valid after the body is gone.
std::optional<std::string_view> sniff_mime_type(std::span<const std::uint8_t> body) {
  // Non-text signatures win over text: a body starting "#!AMR" is audio/amr, not a shell script.
  for (const auto& signature : non_text_signatures)
    if (signature.matches(body))
      return signature.mime;
  if (sniffs_as_html(body))
    return "text/html";
  // Unlike the HTML test, the XML test is case-sensitive and needs no byte after "<?xml".
  if (at(body, skip_whitespace(body), "<?xml"sv))
    return "text/xml";
  if (starts(body, "#!"sv))
    return "text/x-shellscript";
  // An empty body reaches here, since every test sees too few bytes.
  return std::nullopt;
}

}  // namespace zorvik
