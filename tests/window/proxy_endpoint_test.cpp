#include "window/proxy_endpoint.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

// One reading of a record's proxy for both engines: WebView2 puts the address in its command
// line, WebKitGTK in the profile's proxy settings.
TEST(ProxyEndpoint, ReadsHttpAndSocks5ProxiesAndRefusesTheRest) {
  struct Case {
    const char* url;
    const char* address;  // null: "Invalid proxy url"
  };
  const Case cases[] = {
      {"http://proxy.example:3128/", "http://proxy.example:3128"},
      {"http://proxy.example/", "http://proxy.example:80"},
      {"HTTP://Proxy.Example:8080", "http://proxy.example:8080"},
      {"http://user:secret@proxy.example:3128/path?q", "http://proxy.example:3128"},
      {"http://[::1]:3128", "http://[::1]:3128"},
      {"http://10.0.0.1", "http://10.0.0.1:80"},
      {"socks5://10.0.0.1:1080", "socks5://10.0.0.1:1080"},
      {"socks5://proxy.example:9050/", "socks5://proxy.example:9050"},
      {"socks5://proxy.example", nullptr},  // SOCKS has no default port to name
      {"socks5:///", nullptr},
      {"https://proxy.example:443/", nullptr},
      {"socks4://proxy.example:1080", nullptr},
      {"ftp://proxy.example:21/", nullptr},
      {"file:///proxy", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << url.error().message;
    auto proxy = parse_proxy(*url);
    if (c.address) {
      ASSERT_TRUE(proxy) << proxy.error().message;
      EXPECT_EQ(proxy->address(), c.address);
    } else {
      ASSERT_FALSE(proxy) << proxy->address();
      EXPECT_EQ(proxy.error().message, "Invalid proxy url");
    }
  }
}

}  // namespace
}  // namespace zorvik
