#include "content/content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvik {
namespace {

std::string_view choose(std::string_view body, std::string_view path) {
  return choose_content_type({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()},
                             path);
}

TEST(ContentType, SniffedBodyFirstThenThePathsExtension) {
  struct Case {
    std::string_view body;
    std::string_view path;
    std::string_view type;
  };
  const std::string_view page = "<!doctype html>\n<html lang=\"zh-CN\">";
  const Case cases[] = {
      {page, "index.html", "text/html"},
      {page, "app.js", "text/html"},  // the sniffed type wins over the extension
      {page, "some/route", "text/html"},
      {page, "logo.svg", "image/svg+xml"},  // ".svg" skips the sniff
      {page, "logo.SVG", "text/html"},      // case-sensitive
      {"%PDF-1.4", "doc.txt", "application/pdf"},
      {"%PDF-1.4", "doc.svg", "image/svg+xml"},
      // Nothing sniffed: the extension decides.
      {"body{}", "a.css", "text/css"},
      {"x", "a.less", "text/css"},
      {"x", "a.sass", "text/css"},
      {"x", "a.styl", "text/css"},
      {"x", "a.csv", "text/csv"},
      {"x", "a.html", "text/html"},
      {"x", "a.ico", "image/vnd.microsoft.icon"},
      {"x", "a.js", "text/javascript"},
      {"x", "a.mjs", "text/javascript"},
      {"{}", "a.json", "application/json"},
      {"{}", "a.jsonld", "application/ld+json"},
      {"x", "a.mp4", "video/mp4"},
      {"x", "a.bin", "application/octet-stream"},
      {"x", "a.rtf", "application/rtf"},
      {"x", "a.txt", "text/plain"},
      {"x", "a.JS", "text/html"},
      {"x", "a.png", "text/html"},
      {"x", "a.", "text/html"},
      {"x", "txt", "text/plain"},         // no dot: the whole path is the extension
      {"x", "dir.js/file", "text/html"},  // after the last dot of the whole path
      {"x", "dir/a.b.json", "application/json"},
      {"", "a.css", "text/css"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose(c.body, c.path), c.type) << c.path;
}

}  // namespace
}  // namespace zorvik
