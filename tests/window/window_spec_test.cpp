#include "window/window_spec.h"

#include <gtest/gtest.h>

#include <functional>

namespace zorvik {
namespace {

TEST(WindowSpec, EmptyObjectGivesTheDefaults) {
  auto spec = WindowSpec::from_json("{}");
  ASSERT_TRUE(spec.ok()) << spec.error().message;
  const WindowSpec& s = *spec;
  EXPECT_EQ(s.label, "main");
  EXPECT_TRUE(s.create);
  EXPECT_EQ(s.url.kind, WebAddress::Kind::LocalPage);
  EXPECT_EQ(s.url.path, "index.html");
  EXPECT_EQ(s.title, "Orvane App");
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.height, 600);
  EXPECT_FALSE(s.center);
  EXPECT_FALSE(s.x || s.y || s.min_width || s.min_height || s.max_width || s.max_height);
  EXPECT_TRUE(s.visible && s.focus && s.focusable && s.resizable && s.decorations && s.shadow);
  EXPECT_TRUE(s.maximizable && s.minimizable && s.closable && s.drag_drop_enabled);
  EXPECT_TRUE(s.allow_link_preview && s.general_autofill_enabled);
  EXPECT_FALSE(s.fullscreen || s.maximized || s.transparent || s.always_on_top ||
               s.always_on_bottom || s.skip_taskbar || s.content_protected || s.incognito ||
               s.zoom_hotkeys_enabled || s.browser_extensions_enabled || s.use_https_scheme ||
               s.javascript_disabled || s.hidden_title || s.accept_first_mouse ||
               s.visible_on_all_workspaces || s.disable_input_accessory_view);
  EXPECT_FALSE(s.user_agent || s.window_classname || s.theme || s.devtools || s.proxy_url ||
               s.data_directory || s.background_color || s.additional_browser_args ||
               s.prevent_overflow || s.parent || s.background_throttling);
  EXPECT_EQ(s.title_bar_style, TitleBarStyle::Visible);
  EXPECT_EQ(s.scroll_bar_style, ScrollBarStyle::Default);
}

TEST(WindowSpec, MainWindowValues) {
  auto address = Url::parse("https://quorin.site/vantor/");
  ASSERT_TRUE(address.ok());
  WindowSpec s = main_window_spec(*address);
  EXPECT_EQ(s.label, "main");
  EXPECT_EQ(s.title, "Zorvik");
  EXPECT_EQ(s.url.kind, WebAddress::Kind::External);
  EXPECT_EQ(s.url.url->href(), "https://quorin.site/vantor/");
  EXPECT_TRUE(s.center);
  EXPECT_EQ(s.width, 1280);
  EXPECT_EQ(s.height, 860);
  EXPECT_EQ(s.min_width, 900);
  EXPECT_EQ(s.min_height, 600);
  EXPECT_FALSE(s.max_width || s.max_height || s.x || s.y);
  EXPECT_TRUE(s.resizable && s.decorations && s.visible && s.focus && s.shadow);
  EXPECT_FALSE(s.window_classname);  // "Orvane Window"
}

struct JsonCase {
  const char* name;
  const char* json;
  std::function<void(const WindowSpec&)> check;  // empty: must be refused
  const char* error = "";                        // part of the refusal's text
};

void PrintTo(const JsonCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowSpecJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(WindowSpecJson, Reads) {
  const JsonCase& c = GetParam();
  auto spec = WindowSpec::from_json(c.json);
  if (c.check) {
    ASSERT_TRUE(spec.ok()) << spec.error().message;
    c.check(*spec);
  } else {
    ASSERT_FALSE(spec.ok());
    EXPECT_NE(spec.error().message.find(c.error), std::string::npos) << spec.error().message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WindowSpecJson,
    ::testing::Values(
        JsonCase{"KeyAndAliasSetOneField", R"({"user-agent":"UA","min-width":10})",
                 [](const WindowSpec& s) {
                   EXPECT_EQ(s.user_agent, "UA");
                   EXPECT_EQ(s.min_width, 10);
                 }},
        JsonCase{"SecondAliasOfAccessoryView", R"({"disable_input_accessory_view":true})",
                 [](const WindowSpec& s) { EXPECT_TRUE(s.disable_input_accessory_view); }},
        JsonCase{"KeyGivenTwice", R"({"title":"a","title":"b"})", {}, "duplicate field \"title\""},
        JsonCase{"KeyAndAliasBoth",
                 R"({"userAgent":"a","user-agent":"b"})",
                 {},
                 "duplicate field \"userAgent\""},
        JsonCase{"UnknownKey", R"({"width":1,"colour":"red"})", {}, "unknown field \"colour\""},
        JsonCase{"CaseOfKeysMatters", R"({"Title":"x"})", {}, "unknown field \"Title\""},
        JsonCase{"WrongTypeBoolean", R"({"resizable":"yes"})", {}, "field \"resizable\""},
        JsonCase{"WrongTypeNumber", R"({"width":"800"})", {}, "field \"width\""},
        JsonCase{
            "WrongTypeNamesAliasAsGiven", R"({"min-height":true})", {}, "field \"min-height\""},
        JsonCase{"NotAnObject", R"([1,2])", {}, "object"},
        JsonCase{"NotJson", R"({"width":)", {}, "JSON"},
        JsonCase{"HttpsUrlIsExternal", R"({"url":"https://quorin.site/vantor/"})",
                 [](const WindowSpec& s) {
                   EXPECT_EQ(s.url.kind, WebAddress::Kind::External);
                   EXPECT_EQ(s.url.url->href(), "https://quorin.site/vantor/");
                 }},
        JsonCase{"HttpUrlIsExternal", R"({"url":"http://example.com"})",
                 [](const WindowSpec& s) { EXPECT_EQ(s.url.kind, WebAddress::Kind::External); }},
        JsonCase{"OtherSchemeIsCustomProtocol", R"({"url":"orvane://localhost/a"})",
                 [](const WindowSpec& s) {
                   EXPECT_EQ(s.url.kind, WebAddress::Kind::CustomProtocol);
                   EXPECT_EQ(s.url.url->scheme(), "orvane");
                 }},
        JsonCase{"RelativeTextIsLocalPage", R"({"url":"index.html"})",
                 [](const WindowSpec& s) {
                   EXPECT_EQ(s.url.kind, WebAddress::Kind::LocalPage);
                   EXPECT_EQ(s.url.path, "index.html");
                 }},
        JsonCase{"ThemeDarkAnyCase", R"({"theme":"DARK"})",
                 [](const WindowSpec& s) { EXPECT_EQ(s.theme, Theme::Dark); }},
        JsonCase{"ThemeOtherIsLight", R"({"theme":"blue"})",
                 [](const WindowSpec& s) { EXPECT_EQ(s.theme, Theme::Light); }},
        JsonCase{"ThemeNullIsAbsent", R"({"theme":null})",
                 [](const WindowSpec& s) { EXPECT_FALSE(s.theme); }},
        JsonCase{"TitleBarOverlayAnyCase", R"({"titleBarStyle":"Overlay"})",
                 [](const WindowSpec& s) { EXPECT_EQ(s.title_bar_style, TitleBarStyle::Overlay); }},
        JsonCase{
            "TitleBarTransparent", R"({"title-bar-style":"TRANSPARENT"})",
            [](const WindowSpec& s) { EXPECT_EQ(s.title_bar_style, TitleBarStyle::Transparent); }},
        JsonCase{"TitleBarOtherIsVisible", R"({"titleBarStyle":"hidden"})",
                 [](const WindowSpec& s) { EXPECT_EQ(s.title_bar_style, TitleBarStyle::Visible); }},
        JsonCase{"PreventOverflowMargin", R"({"preventOverflow":{"width":4,"height":5}})",
                 [](const WindowSpec& s) {
                   auto m = std::get<OverflowMargin>(*s.prevent_overflow);
                   EXPECT_EQ(m.width, 4u);
                   EXPECT_EQ(m.height, 5u);
                 }},
        JsonCase{"PreventOverflowNegativeMargin",
                 R"({"preventOverflow":{"width":-1,"height":5}})",
                 {},
                 "field \"preventOverflow\""},
        JsonCase{"BackgroundColorForms", R"({"backgroundColor":"#0a0B0cff"})",
                 [](const WindowSpec& s) {
                   EXPECT_EQ(s.background_color->red, 10);
                   EXPECT_EQ(s.background_color->blue, 12);
                   EXPECT_EQ(s.background_color->alpha, 255);
                 }},
        JsonCase{"BackgroundColorByteRange",
                 R"({"backgroundColor":[1,2,256]})",
                 {},
                 "field \"backgroundColor\""},
        JsonCase{"ProxyMustBeUrl", R"({"proxyUrl":"not a url"})", {}, "field \"proxyUrl\""},
        JsonCase{"ThrottlingValues", R"({"backgroundThrottling":"suspend"})",
                 [](const WindowSpec& s) {
                   EXPECT_EQ(s.background_throttling, BackgroundThrottling::Suspend);
                 }},
        JsonCase{"ScrollBarStyleIsExact",
                 R"({"scrollBarStyle":"FluentOverlay"})",
                 {},
                 "field \"scrollBarStyle\""},
        JsonCase{"DataStoreIdentifierNeeds16Bytes",
                 R"({"dataStoreIdentifier":[1,2,3]})",
                 {},
                 "field \"dataStoreIdentifier\""},
        JsonCase{"OptionalNullIsAbsent", R"({"userAgent":null,"x":null,"devtools":null})",
                 [](const WindowSpec& s) { EXPECT_FALSE(s.user_agent || s.x || s.devtools); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvik
