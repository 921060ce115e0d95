/*
 * Table-driven tests that pin down four path and URL helpers: asset_key turns a file path into a
 * table key, extract_local_path pulls a decoded path out of a handler's URL text,
 * rewrite_intercepted_url maps an intercepted http(s) address back to the custom scheme, and
 * compute_window_origin derives a window's origin from its start address. Each loop streams the
 * failing input after the expectation, so a broken row is named in the test output.
 */
#include <gtest/gtest.h>

#include "content/asset_key.h"
#include "content/local_content_handler.h"
#include "content/local_origin.h"

namespace zorvik {
namespace {

// Backslashes become "/", empty and "." segments and one trailing slash drop, ".." stays literal
// and case is kept; a leading "/" is added unless the path opens with a drive letter and colon or
// a "//server/share" prefix, both copied as written. For example "\\\\server\\share\\x\\" keeps
// its backslash prefix, turns the rest into "/x" and loses the final separator.
TEST(AssetKey, FollowsWindowsPathRules) {
  struct Case {
    std::string_view path;
    std::string_view key;
  };
  const Case cases[] = {
      {"index.html", "/index.html"},
      {"docs\\guide.html", "/docs/guide.html"},
      {"a//b/./c", "/a/b/c"},
      {"", "/"},
      {"/", "/"},
      {".", "/"},
      {"./a/", "/a"},
      {"a/", "/a"},
      {"\\a\\\\b", "/a/b"},
      {"a/../b", "/a/../b"},  // ".." is kept, not resolved
      {"../../x", "/../../x"},
      {"..", "/.."},
      {"...", "/..."},
      {"a/.hidden", "/a/.hidden"},
      {"Index.HTML", "/Index.HTML"},
      {"C:/x/y", "C:/x/y"},  // drive prefix copied as written
      {"c:\\x", "c:/x"},
      {"C:x", "C:x"},  // drive-relative: no root
      {"C:", "C"},     // the last character goes even here
      {"/C:/x", "/C:/x"},
      {"1:/x", "/1:/x"},
      {"//server/share/x", "//server/share/x"},
      {"\\\\server\\share\\x\\", "\\\\server\\share/x"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"//server", "/server"},  // no share: not a prefix
      {"//server/", "/server"},
      {"\xE6\xAD\xA3/\xEF\xBF\xBD", "/\xE6\xAD\xA3/\xEF\xBF\xBD"},
      {"index.html.html", "/index.html.html"},
      {"index.html/index.html", "/index.html/index.html"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(asset_key(c.path), c.key) << "path " << c.path;
}

TEST(LocalPath, ExtractedFromTheHandlersUrlText) {
  struct Case {
    std::string_view url;
    std::string_view path;
  };
  const Case cases[] = {
      {"orvane://localhost", "index.html"},
      {"orvane://localhost/", "index.html"},
      {"orvane://localhost//", ""},  // one trailing slash goes, then one leading
      {"orvane://localhost/index.html", "index.html"},
      {"orvane://localhost/index.html?x=1#top", "index.html"},
      {"orvane://localhost/a#b?c", "a"},
      {"orvane://localhost?/x", "index.html"},
      {"orvane://localhost/index.html/", "index.html"},
      {"orvane://localhost/a//", "a/"},
      {"orvane://localhost/%69ndex.html", "index.html"},
      {"orvane://localhost/%2F%2f", "//"},  // decoded after the slash rules
      {"orvane://localhost/a%20b+c", "a b+c"},
      {"orvane://localhost/%zz%4", "%zz%4"},
      {"orvane://localhost/%", "%"},
      {"orvane://localhost/%E6%AD%A3", "\xE6\xAD\xA3"},
      {"orvane://localhost/%FF%C3", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"orvane://localhost/%00", std::string_view("\0", 1)},
      {"orvane://localhost/some/route", "some/route"},
      {"orvane://example/index.html", "index.html"},  // another host: the path counts as empty
      {"orvane://LOCALHOST/a", "index.html"},
      {"http://orvane.localhost/a", "index.html"},
      {"", "index.html"},
      {"orvane://localhost\\a", "\\a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(extract_local_path(c.url), c.path) << "url " << c.url;
}

TEST(LocalOrigin, InterceptionPrefixAndRewrittenUrl) {
  EXPECT_EQ(custom_scheme_url_prefix("orvane", false), "http://orvane.");
  EXPECT_EQ(custom_scheme_url_prefix("orvane", true), "https://orvane.");
  struct Case {
    std::string_view url;
    bool https;
    std::optional<std::string> rewritten;
  };
  const Case cases[] = {
      {"http://orvane.localhost/a/b?x", false, "orvane://localhost/a/b?x"},
      {"http://orvane.localhost", false, "orvane://localhost"},
      {"http://orvane.example/", false, "orvane://example/"},
      {"http://orvane.localhost/?u=http://orvane.x", false, "orvane://localhost/?u=orvane://x"},
      {"https://orvane.localhost/", false, std::nullopt},  // not intercepted without https
      {"https://orvane.localhost/", true, "orvane://localhost/"},
      {"http://orvane.localhost/", true, std::nullopt},
      {"http://ipc.localhost/", false, std::nullopt},
      {"HTTP://orvane.localhost/", false, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rewrite_intercepted_url(c.url, "orvane", c.https), c.rewritten) << c.url;
}

// Real http and https addresses keep their own scheme whatever the flag, lower-case the host, and
// drop only the default port (443 or 80), so ":0" and ":8443" remain. Any other parsable scheme
// becomes "<http or https>://<scheme>.localhost" by the flag, as "file:" and "about:" show.
// "data:" addresses and unparsable text give "null" either way.
TEST(LocalOrigin, WindowOriginFromTheStartAddress) {
  struct Case {
    std::string_view start_url;
    bool https;
    std::string_view origin;
  };
  const Case cases[] = {
      {"https://quorin.site/vantor/", false, "https://quorin.site"},
      {"https://quorin.site:443/vantor/", false, "https://quorin.site"},
      {"https://quorin.site:8443/x?y#z", false, "https://quorin.site:8443"},
      {"http://orvane.localhost/index.html", false, "http://orvane.localhost"},
      {"http://orvane.localhost:80/", true, "http://orvane.localhost"},
      {"http://QUORIN.site:0/", false, "http://quorin.site:0"},
      {"data:text/html,<p>x</p>", false, "null"},
      {"data:text/html,<p>x</p>", true, "null"},
      {"orvane://localhost/", false, "http://orvane.localhost"},
      {"orvane://localhost/", true, "https://orvane.localhost"},
      {"file:///C:/x.html", false, "http://file.localhost"},
      {"about:blank", true, "https://about.localhost"},
      {"not a url", false, "null"},
      {"", false, "null"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compute_window_origin(c.start_url, c.https), c.origin) << c.start_url;
}

}  // namespace
}  // namespace zorvik
