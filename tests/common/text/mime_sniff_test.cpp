#include "common/text/mime_sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvik {
namespace {

std::optional<std::string_view> sniff(std::string_view body) {
  return sniff_mime_type({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
}

TEST(MimeSniff, HtmlRuleOfTheWhatwgStandard) {
  using namespace std::literals;
  // Every pattern, with each terminating byte, and cases that must not match.
  const char* const tags[] = {"<!DOCTYPE HTML",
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
  for (std::string tag : tags) {
    std::string lower = tag;
    for (auto& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(sniff(tag + " "), "text/html") << tag;
    EXPECT_EQ(sniff(tag + ">"), "text/html") << tag;
    EXPECT_EQ(sniff(lower + ">rest"), "text/html") << lower;
    EXPECT_EQ(sniff(" \t\n\x0C\r" + tag + ">"), "text/html") << tag;
    EXPECT_EQ(sniff(tag), std::nullopt) << "no terminating byte: " << tag;
    EXPECT_EQ(sniff(tag + "\n"), std::nullopt) << tag;
    EXPECT_EQ(sniff(tag + "/"), std::nullopt) << tag;
    EXPECT_EQ(sniff("\v" + tag + ">"), std::nullopt) << "0x0B is not leading whitespace: " << tag;
  }
  struct Case {
    std::string_view body;
    std::optional<std::string_view> expected;
  };
  const Case cases[] = {
      {"<!doctype html>\n<html>", "text/html"},
      {"<!DoCtYpE hTmL>", "text/html"},
      {"<!doctype  html>", std::nullopt},  // exact spacing inside the pattern
      {"<!doctypehtml>", std::nullopt},
      {"<h1>x", "text/html"},
      {"<h2>x", std::nullopt},
      {"<brx", std::nullopt},
      {"<br>", "text/html"},
      {"<a href=x>", "text/html"},
      {"<abbr>", std::nullopt},
      {"<p>", "text/html"},
      {"<!---->", std::nullopt},  // "<!--" must be followed by a space or ">"
      {"<!-- c -->", "text/html"},
      {"x<html>", std::nullopt},
      {"\xC2\xA0<html>", std::nullopt},  // only ASCII whitespace is skipped
      {"<?xml version=\"1.0\"?>", "text/xml"},
      {"  <?xml ", "text/xml"},
      {"<?XML ", std::nullopt},
      {"#!/bin/sh\n", "text/x-shellscript"},
      {" #!/bin/sh", std::nullopt},
      {"", std::nullopt},
      {"plain text", std::nullopt},
      // Non-text signatures are tried first.
      {"\x89PNG\r\n\x1A\n<html>"sv, "image/png"},
      {"%PDF-1.7\n<html> ", "application/pdf"},
      {"#!AMR\n", "audio/amr"},
      {"\0asm\x01\0\0\0"sv, "application/wasm"},
      {"\x7F"
       "ELF\x02\x01"sv,
       "application/x-executable"},
      {"MZ\x90\0"sv, "application/vnd.microsoft.portable-executable"},
      {"GIF89a", "image/gif"},
      {"\xFF\xD8\xFF\xE0"sv, "image/jpeg"},
      {"RIFF\0\0\0\0WEBPVP8 "sv, "image/webp"},
      {"RIFF\0\0\0\0WAVEfmt "sv, "audio/x-wav"},
      {"\0\0\0\x18"
       "ftypmp42"sv,
       "video/mp4"},
      {"\0\0\0\x1C"
       "ftypavif"sv,
       "image/avif"},
      {"wOF2\0\x01"sv, "font/woff2"},
      {"PK\x03\x04\x14\0"sv, "application/zip"},
      {"\x1F\x8B\x08"sv, "application/gzip"},
      {"\x28\xB5\x2F\xFD"sv, "application/zstd"},
      {"OggS\0\x02"sv, "audio/ogg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sniff(c.body), c.expected) << testing::PrintToString(std::string(c.body));
}

TEST(MimeSniff, EpubWinsOverZipAndTarIsFoundAtItsOffset) {
  std::string epub = "PK\x03\x04";
  epub.resize(30, '\0');
  epub += "mimetypeapplication/epub+zip";
  EXPECT_EQ(sniff(epub), "application/epub+zip");

  std::string tar(512, '\0');
  tar.replace(0, 6, "<html>");  // the name field may look like anything
  tar.replace(257, 5, "ustar");
  EXPECT_EQ(sniff(tar), "application/x-tar");
}

}  // namespace
}  // namespace zorvik
