#pragma once

#include <brotli/encode.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "content/asset_table.h"

namespace zorvik {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The page as the build must have stored it: the committed file naming the configured host.
inline std::string expected_page() {
  std::string page = read_file(ZORVIK_WEB_DIR "/index.html");
  const std::string written =
      "\xE6\xAD\xA3\xE5\x9C\xA8\xE8\xBF\x9E\xE6\x8E\xA5 quorin.site\xE2\x80\xA6";
  const auto at = page.find(written);
  if (at != std::string::npos)
    page.replace(at, written.size(),
                 "\xE6\xAD\xA3\xE5\x9C\xA8\xE8\xBF\x9E\xE6\x8E\xA5 " ZORVIK_MAKER_HOST
                 "\xE2\x80\xA6");
  return page;
}

inline std::vector<std::uint8_t> brotli_compress(const std::string& data) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        data.size(), reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                        out.data());
  out.resize(size);
  return out;
}

// A table made at run time from files given in full; `raw_streams` are stored as they are.
class TestTable {
 public:
  TestTable(const std::map<std::string, std::string>& files,
            const std::map<std::string, std::vector<std::uint8_t>>& raw_streams = {}) {
    for (const auto& [key, content] : files)
      streams_[key] = brotli_compress(content);
    for (const auto& [key, stream] : raw_streams)
      streams_[key] = stream;
    for (const auto& [key, stream] : streams_)
      entries_.push_back({key, stream});
    table_ = AssetTable(entries_);
  }
  TestTable(const TestTable&) = delete;
  const AssetTable& table() const { return table_; }

 private:
  std::map<std::string, std::vector<std::uint8_t>> streams_;  // sorted by key in byte order
  std::vector<AssetEntry> entries_;
  AssetTable table_;
};

}  // namespace zorvik
