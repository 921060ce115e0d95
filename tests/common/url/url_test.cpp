#include "common/url/url.h"

#include <gtest/gtest.h>

#include "common/url/internal/idna.h"
#include "common/url/internal/punycode.h"
#include "common/url/internal/unicode_nfc.h"
#include "common/url/percent_encoding.h"

namespace zorvik {
namespace {

struct ParseCase {
  const char* input;
  const char* base;    // nullptr: no base
  const char* href;    // nullptr: the parse fails
  const char* origin;  // nullptr when the parse fails
};

// Expected values are what a conforming parser (Node's URL) gives, except where the standard has
// moved on since (marked).
TEST(Url, ParsesLikeTheStandard) {
  const ParseCase cases[] = {
      {"https://quorin.site/vantor/", nullptr, "https://quorin.site/vantor/",
       "https://quorin.site"},
      {"http://orvane.localhost/", nullptr, "http://orvane.localhost/", "http://orvane.localhost"},
      {"http://ipc.localhost/plugin%3Awindow%7Ctitle", nullptr,
       "http://ipc.localhost/plugin%3Awindow%7Ctitle", "http://ipc.localhost"},
      {"orvane://localhost/index.html", nullptr, "orvane://localhost/index.html", "null"},
      {"ipc://localhost/x", nullptr, "ipc://localhost/x", "null"},
      {"data:,", nullptr, "data:,", "null"},
      {"about:blank", nullptr, "about:blank", "null"},
      {"HTTP://User:Pa ss@EXAMPLE.com:8080/a/b?c d'#e f", nullptr,
       "http://User:Pa%20ss@example.com:8080/a/b?c%20d%27#e%20f", "http://example.com:8080"},
      {"http://example.com:80/", nullptr, "http://example.com/", "http://example.com"},
      {"https://example.com:443", nullptr, "https://example.com/", "https://example.com"},
      {"ws://x:80/", nullptr, "ws://x/", "ws://x"},
      {"wss://x:443/", nullptr, "wss://x/", "wss://x"},
      {"ftp://x:21/", nullptr, "ftp://x/", "ftp://x"},
      {"http://example.com:65535/", nullptr, "http://example.com:65535/",
       "http://example.com:65535"},
      {"http://example.com:65536/", nullptr, nullptr, nullptr},
      {"http://example.com:8a/", nullptr, nullptr, nullptr},
      {"http://:80/", nullptr, nullptr, nullptr},
      {"http://user@/", nullptr, nullptr, nullptr},
      {"http:///x", nullptr, "http://x/", "http://x"},
      {"http:\\\\example.com\\a\\b", nullptr, "http://example.com/a/b", "http://example.com"},
      {"  http://example.com/\t\n  ", nullptr, "http://example.com/", "http://example.com"},
      {"h\ttt\np://ex\tample.com/", nullptr, "http://example.com/", "http://example.com"},
      {"http://example.com/a/./b/../c/%2e/%2E%2e/d", nullptr, "http://example.com/a/d",
       "http://example.com"},
      {"http://example.com/a/..", nullptr, "http://example.com/", "http://example.com"},
      {"http://example.com/.%2e/x", nullptr, "http://example.com/x", "http://example.com"},
      {"http://0x7f.1/", nullptr, "http://127.0.0.1/", "http://127.0.0.1"},
      {"http://2130706433/", nullptr, "http://127.0.0.1/", "http://127.0.0.1"},
      {"http://0177.0.0.1/", nullptr, "http://127.0.0.1/", "http://127.0.0.1"},
      {"http://1.2.3.4./", nullptr, "http://1.2.3.4/", "http://1.2.3.4"},
      {"http://1.2.3.256/", nullptr, nullptr, nullptr},
      {"http://1.2.3.4.5/", nullptr, nullptr, nullptr},
      {"http://0x100000000/", nullptr, nullptr, nullptr},
      {"http://1.0x/", nullptr, "http://1.0.0.0/", "http://1.0.0.0"},
      {"http://foo.09/", nullptr, nullptr, nullptr},
      {"http://foo.1/", nullptr, nullptr, nullptr},
      {"http://[::1]/", nullptr, "http://[::1]/", "http://[::1]"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", nullptr, "http://[::1]:8080/", "http://[::1]:8080"},
      {"http://[1:0:0:2:0:0:0:3]/", nullptr, "http://[1:0:0:2::3]/", "http://[1:0:0:2::3]"},
      {"http://[::ffff:192.168.0.1]/", nullptr, "http://[::ffff:c0a8:1]/",
       "http://[::ffff:c0a8:1]"},
      {"http://[1::2::3]/", nullptr, nullptr, nullptr},
      {"http://[::1/", nullptr, nullptr, nullptr},
      {"http://[g::1]/", nullptr, nullptr, nullptr},
      {"http://exa mple.com/", nullptr, nullptr, nullptr},
      {"http://exa%25mple.com/", nullptr, nullptr, nullptr},
      {"http://EXA%4dPLE.com/", nullptr, "http://example.com/", "http://example.com"},
      {"http://a<b/", nullptr, nullptr, nullptr},
      {"foo://Example.COM/a b?c d#e", nullptr, "foo://Example.COM/a%20b?c%20d#e", "null"},
      {"foo://ex%20ample/", nullptr, "foo://ex%20ample/", "null"},
      {"foo://a b/", nullptr, nullptr, nullptr},
      {"foo:/a/../b", nullptr, "foo:/b", "null"},
      {"foo:/.//x", nullptr, "foo:/.//x", "null"},
      {"foo://x", nullptr, "foo://x", "null"},
      {"foo:bar baz", nullptr, "foo:bar baz", "null"},
      // Since: a space ending an opaque path before "?" or "#" is encoded, and "^" in a path.
      {"foo:a ?b", nullptr, "foo:a%20?b", "null"},
      {"foo:a  #b", nullptr, "foo:a %20#b", "null"},
      {"#c", "foo:a ?b", "foo:a%20?b#c", "null"},
      {"http://a/^x", nullptr, "http://a/%5Ex", "http://a"},
      {"foo://a/^x?^#^", nullptr, "foo://a/%5Ex?^#^", "null"},
      {"mailto:A@B.c", nullptr, "mailto:A@B.c", "null"},
      {"javascript:alert(1)", nullptr, "javascript:alert(1)", "null"},
      {"file:///C:/a/../../b", nullptr, "file:///C:/b", "null"},
      {"file://localhost/etc/passwd", nullptr, "file:///etc/passwd", "null"},
      {"file://host/share/x", nullptr, "file://host/share/x", "null"},
      {"file:c:\\x", nullptr, "file:///c:/x", "null"},
      {"FILE:/x", nullptr, "file:///x", "null"},
      {"../x?y#z", "http://a/b/c/d", "http://a/b/x?y#z", "http://a"},
      {"//other/p", "https://a/b", "https://other/p", "https://other"},
      {"?q", "http://a/b?c#d", "http://a/b?q", "http://a"},
      {"#f", "http://a/b?c#d", "http://a/b?c#f", "http://a"},
      {"", "http://a/b?c#d", "http://a/b?c", "http://a"},
      {"x", "data:abc", nullptr, nullptr},
      {"#x", "data:abc", "data:abc#x", "null"},
      {"/x", "file:///C:/a/b", "file:///C:/x", "null"},
      {"C|/y", "file:///a/b", "file:///C:/y", "null"},
      {"\\\\server\\x", "file:///a", "file://server/x", "null"},
      {"x", "foo://h/a/b", "foo://h/a/x", "null"},
      {"http://a/b/c?d'e", nullptr, "http://a/b/c?d%27e", "http://a"},
      {"foo://a/b?c'd", nullptr, "foo://a/b?c'd", "null"},
      {"http://a/p#`<>", nullptr, "http://a/p#%60%3C%3E", "http://a"},
      {"http://a/%zz%41", nullptr, "http://a/%zz%41", "http://a"},
      {"http://user:p@ss:w@rd@host/", nullptr, "http://user:p%40ss%3Aw%40rd@host/", "http://host"},
      {"http://@@x/", nullptr, "http://%40@x/", "http://x"},
      {"not a url", nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr},
      {"http:", nullptr, nullptr, nullptr},
      {"https://", nullptr, nullptr, nullptr},
      {"foo:", nullptr, "foo:", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("input: ") + c.input +
                 (c.base ? std::string(" base: ") + c.base : ""));
    std::optional<Url> base;
    if (c.base) {
      auto parsed_base = Url::parse(c.base);
      ASSERT_TRUE(parsed_base.ok()) << parsed_base.error().message;
      base = *parsed_base;
    }
    auto url = Url::parse(c.input, base ? &*base : nullptr);
    if (!c.href) {
      EXPECT_FALSE(url.ok()) << url->href();
      continue;
    }
    ASSERT_TRUE(url.ok()) << url.error().message;
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->origin(), c.origin);
    auto again = Url::parse(url->href());
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(again->href(), url->href());
  }
}

TEST(Url, ExposesComponents) {
  auto url = Url::parse("HTTPS://us%65r:p%3Ass@Quorin.Site:8443/vantor/a%20b?x=1&y#frag");
  ASSERT_TRUE(url.ok()) << url.error().message;
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "us%65r");
  EXPECT_EQ(url->password(), "p%3Ass");
  EXPECT_TRUE(url->has_host());
  EXPECT_EQ(url->host(), "quorin.site");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->pathname(), "/vantor/a%20b");
  EXPECT_EQ(url->query(), "x=1&y");
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_TRUE(url->is_special());
  EXPECT_FALSE(url->has_opaque_path());
  EXPECT_EQ(url->origin(), "https://quorin.site:8443");

  auto bare = Url::parse("https://quorin.site");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->username(), "");
  EXPECT_EQ(bare->password(), "");
  EXPECT_EQ(bare->port(), std::nullopt);
  EXPECT_EQ(bare->pathname(), "/");
  EXPECT_EQ(bare->query(), std::nullopt);
  EXPECT_EQ(bare->fragment(), std::nullopt);

  // Empty query and fragment are present, not absent.
  auto empty_parts = Url::parse("ipc://localhost/x?#");
  ASSERT_TRUE(empty_parts.ok());
  EXPECT_FALSE(empty_parts->is_special());
  EXPECT_EQ(empty_parts->host(), "localhost");
  EXPECT_EQ(empty_parts->query(), "");
  EXPECT_EQ(empty_parts->fragment(), "");

  auto opaque = Url::parse("about:blank");
  ASSERT_TRUE(opaque.ok());
  EXPECT_FALSE(opaque->has_host());
  EXPECT_TRUE(opaque->has_opaque_path());
  EXPECT_EQ(opaque->pathname(), "blank");

  auto file = Url::parse("file:///etc/hosts");
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(file->has_host());
  EXPECT_EQ(file->host(), "");

  // The "/." that keeps "//" from reading as a host is not part of the path.
  auto dotted = Url::parse("foo:/.//x");
  ASSERT_TRUE(dotted.ok());
  EXPECT_EQ(dotted->pathname(), "//x");
}

TEST(Url, DefaultPorts) {
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("ftp"), 21);
  EXPECT_EQ(default_port("file"), std::nullopt);
  EXPECT_EQ(default_port("ipc"), std::nullopt);
}

TEST(Url, InvalidUtf8BecomesReplacementCharacter) {
  auto url = Url::parse("http://a/\xff\xc3");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->pathname(), "/%EF%BF%BD%EF%BF%BD");
}

TEST(DomainToAscii, MapsNormalisesAndEncodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"quorin.site", "quorin.site"},
      {"QUORIN.Site", "quorin.site"},
      {"m\xC3\xBCnchen.de", "xn--mnchen-3ya.de"},   // ü
      {"M\xC3\x9CNCHEN.DE", "xn--mnchen-3ya.de"},   // Ü is mapped to ü
      {"mu\xCC\x88nchen.de", "xn--mnchen-3ya.de"},  // u + combining diaeresis composes
      {"fa\xC3\x9F.de", "xn--fa-hia.de"},           // ß is kept (non-transitional)
      {"\xEF\xBD\x85x.com", "ex.com"},              // fullwidth e
      {"a\xE3\x80\x82"
       "b",
       "a.b"},  // ideographic full stop
      {"a\xC2\xAD"
       "b.com",
       "ab.com"},                                                       // soft hyphen is ignored
      {"\xE2\x84\xAB.se", "xn--5ca.se"},                                // Angstrom sign
      {"\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8C.in", "xn--11b6iv14e.in"},  // ZWNJ after virama
      {"xn--mnchen-3ya.de", "xn--mnchen-3ya.de"},
      {"XN--MNCHEN-3YA.DE", "xn--mnchen-3ya.de"},
      // In an ASCII domain "xn--" labels are kept even when they decode to nothing valid.
      {"xn--", "xn--"},
      {"xn--a.com", "xn--a.com"},                // decodes to a control character
      {"xn--u-ccb.com", "xn--u-ccb.com"},        // decodes to a label that is not NFC
      {"XN--LS8H=", "xn--ls8h="},                // not Punycode at all
      {"\xD7\x90\xD7\x91.com", "xn--4dbc.com"},  // right-to-left label
  };
  for (const auto& [input, expected] : cases) {
    auto result = domain_to_ascii(input);
    ASSERT_TRUE(result.ok()) << input << ": " << result.error().message;
    EXPECT_EQ(*result, expected) << input;
  }
  const char* failures[] = {
      "",
      // Beside a label that is not ASCII, "xn--" labels must decode to valid labels.
      "xn--.\xC3\xBC",
      "xn--a.\xC3\xBC",        // decodes to a control character
      "xn--u-ccb.\xC3\xBC",    // decodes to a label that is not NFC
      "xn--abc-.\xC3\xBC",     // decodes to ASCII alone
      "xn--ls8h=.\xC3\xBC",    // not Punycode
      "xn--t\xC3\xA9sla.com",  // not ASCII
      "\xCC\x81"
      "a.com",  // begins with a combining mark
      "a\xE2\x80\x8C"
      "b.com",  // ZWNJ out of context
      "a\xE2\x80\x8D"
      "b.com",  // ZWJ out of context
      "\xD7\x90"
      "a.com",                // right-to-left label with a left-to-right letter
      "\xD7\x90\xD7\x91.1a",  // a bidi domain whose label starts with a digit
      "a\xEF\xBC\x8F"
      "b",                 // fullwidth solidus maps to a forbidden "/"
      "\xEF\xBF\xBD.com",  // U+FFFD is disallowed
      "\xC0\xAF.com",      // not UTF-8
      "a b",
      "a%b",
  };
  for (const char* input : failures) {
    EXPECT_FALSE(domain_to_ascii(input).ok()) << input;
  }
}

TEST(Nfc, DecomposesReordersAndComposes) {
  EXPECT_EQ(to_nfc(U"A\u030A"), U"\u00C5");
  EXPECT_EQ(to_nfc(U"\u212B"), U"\u00C5");                    // singleton decomposition
  EXPECT_EQ(to_nfc(U"a\u0302\u0323"), U"\u1EAD");             // reordered, then composed twice
  EXPECT_EQ(to_nfc(U"\u1100\u1161\u11A8"), U"\uAC01");        // Hangul
  EXPECT_EQ(to_nfc(U"\u0958"), U"\u0915\u093C");              // composition exclusion
  EXPECT_EQ(to_nfc(U"a\u0301\u0301"), U"\u00E1\u0301");       // second acute is blocked
  EXPECT_EQ(to_nfc(U"\U00011382\U000113C9"), U"\U00011383");  // new in Unicode 16.0
}

TEST(PercentDecode, DecodesToBytes) {
  EXPECT_EQ(percent_decode("plugin%3Awindow%7Ctitle"), "plugin:window|title");
  EXPECT_EQ(percent_decode("%e6%a1%8c"), "\xe6\xa1\x8c");
  EXPECT_EQ(percent_decode("%00x"), std::string("\0x", 2));
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%zz%4g%%41"), "%zz%4g%A");
  EXPECT_EQ(percent_decode("a+b"), "a+b");
}

TEST(Punycode, RoundTripsKnownLabels) {
  const std::pair<std::u32string, const char*> cases[] = {
      {U"münchen", "mnchen-3ya"}, {U"例え", "r8jz45g"}, {U"bücher", "bcher-kva"}, {U"☃", "n3h"},
      {U"ab-c", "ab-c-"},
  };
  for (const auto& [unicode, encoded] : cases) {
    EXPECT_EQ(punycode_encode(unicode), encoded);
    EXPECT_EQ(punycode_decode(encoded), unicode);
  }
  EXPECT_EQ(punycode_decode("a-é"), std::nullopt);
  EXPECT_EQ(punycode_decode("99999999999"), std::nullopt);
  EXPECT_EQ(punycode_decode("!"), std::nullopt);
}

}  // namespace
}  // namespace zorvik
