// The URL Standard's own conformance data (web-platform-tests, copied into wpt/) run through the
// parser, one row per case, as the web-platform-tests' url-constructor, toascii and IdnaTestV2
// tests use it. Each file's agreement figure is printed. A row that disagrees fails unless
// wpt_known_differences.jsonl lists it with its reason; a listed row that agrees fails as well,
// so the list never outlives the differences it explains.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/url/url.h"
#include "url_fields.h"

namespace zorvik {
namespace {

using nlohmann::json;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int hex4(std::string_view s) {
  int value = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0)
      return -1;
    value = value * 16 + d;
  }
  return value;
}

// The files hold lone surrogates ("\ud900") that a JSON parser refuses; a browser turns each
// into U+FFFD when the string becomes a URL, so that is done here before parsing.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto escape_at = [&](std::size_t i) {
    return i + 6 <= text.size() && text[i] == '\\' && text[i + 1] == 'u'
               ? hex4(std::string_view(text).substr(i + 2, 4))
               : -1;
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    int unit = escape_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int low = escape_at(i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.append(text, i, 12);
        i += 12;
      } else {
        out += "\\uFFFD";
        i += 6;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out.append(text, i, 2);  // any escape, so "\\u" is never read as a code unit
      i += 2;
    }
  }
  return out;
}

json load_rows(const std::string& name) {
  std::string text = read_file(std::string(ZORVIK_WPT_URL_DIR) + "/" + name);
  if (text.empty())
    ADD_FAILURE() << "cannot read " << name;
  json rows = json::array();
  for (json& row : json::parse(replace_lone_surrogates(text))) {
    if (row.is_object())
      rows.push_back(std::move(row));  // strings are comments
  }
  return rows;
}

std::string row_key(const std::string& file, const json& row) {
  json key = {{"file", file}, {"input", row["input"]}};
  if (row.contains("base") && !row["base"].is_null())
    key["base"] = row["base"];
  return key.dump();
}

// The listed differences: JSON lines {"file", "input", optional "base", "reason"}, by row key.
std::map<std::string, std::string> load_known_differences(const std::string& file) {
  std::map<std::string, std::string> known;
  std::istringstream lines(read_file(ZORVIK_WPT_URL_KNOWN_DIFFERENCES));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line.starts_with("//"))
      continue;
    json entry = json::parse(line);
    if (entry["file"] == file)
      known.emplace(row_key(file, entry), entry["reason"].get<std::string>());
  }
  return known;
}

// Runs `check` (which returns what is wrong with a row) over a file's rows and reports.
template <class Check>
void run_file(const std::string& file, Check check, bool (*skip)(const json&) = nullptr) {
  const json rows = load_rows(file);
  ASSERT_FALSE(rows.empty()) << file;
  const auto known = load_known_differences(file);
  std::set<std::string> seen;
  std::size_t total = 0, agree = 0, listed = 0;
  for (const json& row : rows) {
    if (skip && skip(row))
      continue;
    ++total;
    const std::string key = row_key(file, row);
    SCOPED_TRACE(key);
    std::vector<std::string> problems = check(row);
    seen.insert(key);
    const bool is_listed = known.contains(key);
    if (problems.empty()) {
      ++agree;
      EXPECT_FALSE(is_listed) << "listed as a known difference but agrees";
      continue;
    }
    if (is_listed) {
      ++listed;
      continue;
    }
    std::string text;
    for (const auto& p : problems)
      text += "\n  " + p;
    ADD_FAILURE() << "unexpected difference:" << text;
  }
  for (const auto& [key, reason] : known) {
    if (!seen.contains(key))
      ADD_FAILURE() << key << " is listed as a known difference but is not in the data";
  }
  std::printf("%s: %zu of %zu cases agree (%.1f%%), %zu listed as known differences\n",
              file.c_str(), agree, total, 100.0 * static_cast<double>(agree) / total, listed);
}

std::string to_text(const json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::vector<std::string> check_url_row(const json& row) {
  const bool failure = row.value("failure", false);
  std::optional<Url> base;
  if (!row["base"].is_null()) {
    auto parsed = Url::parse(row["base"].get<std::string>());
    if (!parsed) {
      if (failure)
        return {};
      return {"the base fails: " + parsed.error().message};
    }
    base = std::move(*parsed);
  }
  auto url = Url::parse(row["input"].get<std::string>(), base ? &*base : nullptr);
  if (failure) {
    if (url)
      return {"should fail, gives " + url->href()};
    return {};
  }
  if (!url)
    return {"fails (" + url.error().message + "), should give " + to_text(row["href"])};
  std::vector<std::string> problems;
  const json ours = testing::url_fields(*url);
  for (const auto& [field, value] : ours.items()) {
    if (row.contains(field) && row[field] != value)
      problems.push_back(field + ": ours " + value.dump() + ", expected " + row[field].dump());
  }
  auto again = Url::parse(url->href());
  if (!again || again->href() != url->href())
    problems.push_back("re-parsing href does not give it back");
  return problems;
}

// Both host files are run as `new URL("https://" + input + "/x")`.
std::vector<std::string> check_host_row(const json& row) {
  auto url = Url::parse("https://" + row["input"].get<std::string>() + "/x");
  if (row["output"].is_null()) {
    if (url)
      return {"should fail, gives host " + std::string(url->host())};
    return {};
  }
  const std::string output = row["output"].get<std::string>();
  if (!url)
    return {"fails (" + url.error().message + "), should give " + output};
  std::vector<std::string> problems;
  if (url->host() != output || url->port())
    problems.push_back("host: ours \"" + std::string(url->host()) + "\", expected \"" + output +
                       "\"");
  if (url->href() != "https://" + output + "/x")
    problems.push_back("href: ours " + url->href());
  return problems;
}

TEST(UrlWpt, UrlTestData) {
  run_file("urltestdata.json", check_url_row);
}

TEST(UrlWpt, ToAscii) {
  run_file("toascii.json", check_host_row);
}

TEST(UrlWpt, IdnaTestV2) {
  // As upstream: an empty input cannot be written as the host of a URL.
  run_file("IdnaTestV2.json", check_host_row,
           [](const json& row) { return row["input"].get<std::string>().empty(); });
}

}  // namespace
}  // namespace zorvik
