#include "content/asset_table.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <string>

#include "content/test_tables.h"

namespace zorvik {
namespace {

std::string reference_decode(std::span<const std::uint8_t> stream) {
  std::string out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t buffer[4096];
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(available_in, 0u);
  return out;
}

TEST(CompiledAssetTable, HoldsThePageCompressedUnderItsKeyAndNothingElse) {
  const AssetTable& table = compiled_asset_table();
  ASSERT_EQ(table.entries().size(), 1u);
  EXPECT_EQ(table.entries()[0].key, "/index.html");
  EXPECT_TRUE(table.global_source_hashes().empty());
  EXPECT_TRUE(table.page_source_hashes().empty());

  const auto stream = table.find("/index.html");
  ASSERT_TRUE(stream);
  const std::string page = reference_decode(*stream);
  EXPECT_EQ(page, expected_page());
  EXPECT_LT(stream->size(), page.size());
}

TEST(CompiledAssetTable, PageIsTheDocumentDescribedForTheShell) {
  const std::string page = reference_decode(*compiled_asset_table().find("/index.html"));
  if (std::string_view(ZORVIK_MAKER_HOST) == "quorin.site") {
    EXPECT_EQ(page.size(), 715u);
  }
  EXPECT_TRUE(page.starts_with("<!doctype html>\n<html lang=\"zh-CN\">\n"));
  EXPECT_TRUE(page.ends_with("</html>\n"));
  EXPECT_EQ(page.find('\r'), std::string::npos);
  EXPECT_EQ(page.find('\t'), std::string::npos);
  // In document order.
  const std::string parts[] = {
      "\n  <head>\n",
      "    <meta charset=\"utf-8\" />\n",
      "    <title>Lunavel</title>\n",
      "    <style>\n",
      "body { margin: 0; height: 100vh; display: grid; place-items: center; background: #fcfcfc; "
      "color: #172125; font: 14px -apple-system, BlinkMacSystemFont, system-ui, sans-serif; }",
      "p { color: #697176; }",
      "\n  <body>\n    <!--\n",
      "\n    -->\n    <div>\n      <h1>Lunavel</h1>\n",
      "      <p>\xE6\xAD\xA3\xE5\x9C\xA8\xE8\xBF\x9E\xE6\x8E\xA5 " ZORVIK_MAKER_HOST
      "\xE2\x80\xA6</p>\n    </div>\n  </body>\n</html>\n",
  };
  std::size_t from = 0;
  for (const auto& part : parts) {
    const auto at = page.find(part, from);
    ASSERT_NE(at, std::string::npos) << part;
    from = at + part.size();
  }
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(CompiledAssetTable, GetDecodesTheWholePage) {
  const auto page = compiled_asset_table().get("/index.html");
  ASSERT_TRUE(page);
  const std::string text(page->begin(), page->end());
  EXPECT_EQ(text, expected_page());
  EXPECT_TRUE(text.starts_with("<!doctype html>"));
  EXPECT_TRUE(text.ends_with("</html>\n"));
  EXPECT_FALSE(compiled_asset_table().get("/index.htm"));
}

TEST(AssetTable, StreamThatDoesNotDecodeIsAbsentLikeAMissingKey) {
  auto truncated = brotli_compress(expected_page());
  truncated.resize(truncated.size() / 2);
  TestTable tables({{"/empty.txt", ""}, {"/ok.txt", "fine"}},
                   {{"/garbage", {0xFF, 0xFF, 0xFF}}, {"/truncated.html", truncated}});
  const AssetTable& table = tables.table();
  EXPECT_EQ(table.get("/ok.txt"), (std::vector<std::uint8_t>{'f', 'i', 'n', 'e'}));
  EXPECT_EQ(table.get("/empty.txt"), std::vector<std::uint8_t>{});
  EXPECT_FALSE(table.get("/garbage"));
  EXPECT_FALSE(table.get("/truncated.html"));
}

TEST(AssetTable, FindComparesKeysByteForByte) {
  static constexpr std::uint8_t a[] = {1}, b[] = {2}, c[] = {3};
  static constexpr AssetEntry entries[] = {
      {"/Index.html", a}, {"/index.html", b}, {"/index.html\xC3\xA9", c}};
  static constexpr AssetTable table{entries};
  ASSERT_TRUE(table.find("/index.html"));
  EXPECT_EQ((*table.find("/index.html"))[0], 2);
  EXPECT_EQ((*table.find("/Index.html"))[0], 1);
  EXPECT_EQ((*table.find("/index.html\xC3\xA9"))[0], 3);
  using namespace std::literals;
  for (auto miss : {"/index.htm"sv, "/index.html/"sv, "index.html"sv, "/INDEX.HTML"sv, ""sv,
                    "/index.html\xC3"sv, "/index.html\0"sv})
    EXPECT_FALSE(table.find(miss)) << miss;
  EXPECT_FALSE(table.get("/missing"));
  EXPECT_FALSE(AssetTable{}.find("/index.html"));
}

TEST(AssetTableDeathTest, EntriesOutOfOrderAreRefused) {
  static constexpr std::uint8_t a[] = {1};
  static const AssetEntry entries[] = {{"/b", a}, {"/a", a}};
  EXPECT_DEATH(AssetTable{entries}, "asset keys out of order");
}

}  // namespace
}  // namespace zorvik
