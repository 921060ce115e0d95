/*
 * Tests WindowSpec::from_json, which reads a JSON object into a WindowSpec of 61 fields and
 * returns a result with ok() and error().message, and tests the values main_window_spec produces.
 * Parsing "{}" fixes the defaults. A shared table, field_cases, gives every field's key, its
 * aliases, a non-default value and a check. Three tests use it: one confirms that each name sets
 * its field, one that a key and an alias together are a duplicate, and one that a value of the
 * wrong kind is refused with the field named. A parameterised suite then covers rules that span
 * fields: duplicate and unknown keys, nested objects, the classification of URLs, lenient or exact
 * enum text, colour forms and ranges, and null for optional fields.
 */
#include "window/window_spec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zorvik {
namespace {

TEST(WindowSpec, EmptyObjectGivesTheDefaults) {
  // An empty object is valid and leaves every field at its default.
  auto spec = WindowSpec::from_json("{}");
  ASSERT_TRUE(spec.ok()) << spec.error().message;
  const WindowSpec& s = *spec;
  EXPECT_EQ(s.label, "main");
  EXPECT_TRUE(s.create);
  // The default address is a local page, not an external URL.
  EXPECT_EQ(s.url.kind, WebAddress::Kind::LocalPage);
  EXPECT_EQ(s.url.path, "index.html");
  EXPECT_EQ(s.title, "Orvane App");
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.height, 600);
  EXPECT_FALSE(s.center);
  // These optionals stay disengaged by default, so a window has no fixed place and no size limits
  // unless they are given.
  EXPECT_FALSE(s.x || s.y || s.min_width || s.min_height || s.max_width || s.max_height);
  EXPECT_TRUE(s.visible && s.focus && s.focusable && s.resizable && s.decorations && s.shadow);
  EXPECT_TRUE(s.maximizable && s.minimizable && s.closable && s.drag_drop_enabled);
  EXPECT_TRUE(s.allow_link_preview && s.general_autofill_enabled);
  EXPECT_FALSE(s.fullscreen || s.maximized || s.transparent || s.always_on_top ||
               s.always_on_bottom || s.skip_taskbar || s.content_protected || s.incognito ||
               s.zoom_hotkeys_enabled || s.browser_extensions_enabled || s.use_https_scheme ||
               s.javascript_disabled || s.hidden_title || s.accept_first_mouse ||
               s.visible_on_all_workspaces || s.disable_input_accessory_view);
  // Optional settings such as prevent_overflow, parent and background_throttling are also absent
  // by default.
  EXPECT_FALSE(s.user_agent || s.window_classname || s.theme || s.devtools || s.proxy_url ||
               s.data_directory || s.background_color || s.additional_browser_args ||
               s.prevent_overflow || s.parent || s.background_throttling);
  EXPECT_EQ(s.title_bar_style, TitleBarStyle::Visible);
  EXPECT_EQ(s.scroll_bar_style, ScrollBarStyle::Default);
}

TEST(WindowSpec, MainWindowValues) {
  auto address = Url::parse("https://quorin.site/vantor/");
  ASSERT_TRUE(address.ok());
  // main_window_spec takes an already parsed Url, so its address is marked External rather than
  // being classified from text.
  const WindowSpec s = main_window_spec(*address);
  // All 61 fields, in their declared order.
  EXPECT_EQ(s.label, "main");
  EXPECT_TRUE(s.create);
  EXPECT_EQ(s.url.kind, WebAddress::Kind::External);
  EXPECT_EQ(s.url.url->href(), "https://quorin.site/vantor/");
  EXPECT_FALSE(s.user_agent);
  EXPECT_TRUE(s.drag_drop_enabled);
  EXPECT_TRUE(s.center);
  EXPECT_FALSE(s.x);
  EXPECT_FALSE(s.y);
  EXPECT_EQ(s.width, 1280);
  EXPECT_EQ(s.height, 860);
  EXPECT_EQ(s.min_width, 900);
  EXPECT_EQ(s.min_height, 600);
  EXPECT_FALSE(s.max_width);
  EXPECT_FALSE(s.max_height);
  EXPECT_FALSE(s.prevent_overflow);
  EXPECT_TRUE(s.resizable);
  EXPECT_TRUE(s.maximizable);
  EXPECT_TRUE(s.minimizable);
  EXPECT_TRUE(s.closable);
  EXPECT_EQ(s.title, "Zorvik");
  EXPECT_FALSE(s.fullscreen);
  EXPECT_TRUE(s.focus);
  EXPECT_TRUE(s.focusable);
  EXPECT_FALSE(s.transparent);
  EXPECT_FALSE(s.maximized);
  EXPECT_TRUE(s.visible);
  EXPECT_TRUE(s.decorations);
  EXPECT_FALSE(s.always_on_bottom);
  EXPECT_FALSE(s.always_on_top);
  EXPECT_FALSE(s.visible_on_all_workspaces);
  EXPECT_FALSE(s.content_protected);
  EXPECT_FALSE(s.skip_taskbar);
  EXPECT_FALSE(s.window_classname);  // "Orvane Window"
  EXPECT_FALSE(s.theme);
  EXPECT_EQ(s.title_bar_style, TitleBarStyle::Visible);
  EXPECT_FALSE(s.traffic_light_position);
  EXPECT_FALSE(s.hidden_title);
  EXPECT_FALSE(s.accept_first_mouse);
  EXPECT_FALSE(s.tabbing_identifier);
  EXPECT_FALSE(s.additional_browser_args);
  EXPECT_TRUE(s.shadow);
  EXPECT_FALSE(s.window_effects);
  EXPECT_FALSE(s.incognito);
  EXPECT_FALSE(s.parent);
  EXPECT_FALSE(s.proxy_url);
  EXPECT_FALSE(s.zoom_hotkeys_enabled);
  EXPECT_FALSE(s.browser_extensions_enabled);
  EXPECT_FALSE(s.use_https_scheme);
  EXPECT_FALSE(s.devtools);
  EXPECT_FALSE(s.background_color);
  EXPECT_FALSE(s.background_throttling);
  EXPECT_FALSE(s.javascript_disabled);
  EXPECT_TRUE(s.allow_link_preview);
  EXPECT_FALSE(s.disable_input_accessory_view);
  EXPECT_FALSE(s.data_directory);
  EXPECT_FALSE(s.data_store_identifier);
  EXPECT_EQ(s.scroll_bar_style, ScrollBarStyle::Default);
  EXPECT_FALSE(s.activity_name);
  EXPECT_FALSE(s.created_by_activity_name);
  EXPECT_FALSE(s.requested_by_scene_identifier);
  EXPECT_TRUE(s.general_autofill_enabled);
}

// Every field of the JSON form: its key and each alias, with a value other than the default.
struct FieldCase {
  // The row's 1-based position in the table, which EveryKeyAndAliasSetsItsField compares with its
  // actual index.
  int number;
  std::vector<const char*> names;  // the key, then its aliases
  // Raw JSON text pasted after the key, so strings carry their own quotes and objects and arrays
  // are written out.
  const char* value;
  // Asserts that the parsed spec holds the value that was given.
  std::function<void(const WindowSpec&)> check;
};

// Built once as a function-local static and shared by the three table-driven tests below.
const std::vector<FieldCase>& field_cases() {
  using S = const WindowSpec&;
  static const std::vector<FieldCase> cases = {
      {1, {"label"}, R"("other")", [](S s) { EXPECT_EQ(s.label, "other"); }},
      {2, {"create"}, "false", [](S s) { EXPECT_FALSE(s.create); }},
      {3,
       {"url"},
       R"("https://a.example/b")",
       [](S s) { EXPECT_EQ(s.url.url->href(), "https://a.example/b"); }},
      {4, {"userAgent", "user-agent"}, R"("UA/1")", [](S s) { EXPECT_EQ(s.user_agent, "UA/1"); }},
      {5,
       {"dragDropEnabled", "drag-drop-enabled"},
       "false",
       [](S s) { EXPECT_FALSE(s.drag_drop_enabled); }},
      {6, {"center"}, "true", [](S s) { EXPECT_TRUE(s.center); }},
      {7, {"x"}, "12.5", [](S s) { EXPECT_EQ(s.x, 12.5); }},
      {8, {"y"}, "-3", [](S s) { EXPECT_EQ(s.y, -3); }},
      {9, {"width"}, "1024", [](S s) { EXPECT_EQ(s.width, 1024); }},
      {10, {"height"}, "768", [](S s) { EXPECT_EQ(s.height, 768); }},
      {11, {"minWidth", "min-width"}, "10", [](S s) { EXPECT_EQ(s.min_width, 10); }},
      {12, {"minHeight", "min-height"}, "11", [](S s) { EXPECT_EQ(s.min_height, 11); }},
      {13, {"maxWidth", "max-width"}, "12", [](S s) { EXPECT_EQ(s.max_width, 12); }},
      {14, {"maxHeight", "max-height"}, "13", [](S s) { EXPECT_EQ(s.max_height, 13); }},
      {15,
       {"preventOverflow", "prevent-overflow"},
       "true",
       [](S s) { EXPECT_TRUE(std::get<bool>(*s.prevent_overflow)); }},
      {16, {"resizable"}, "false", [](S s) { EXPECT_FALSE(s.resizable); }},
      {17, {"maximizable"}, "false", [](S s) { EXPECT_FALSE(s.maximizable); }},
      {18, {"minimizable"}, "false", [](S s) { EXPECT_FALSE(s.minimizable); }},
      {19, {"closable"}, "false", [](S s) { EXPECT_FALSE(s.closable); }},
      {20, {"title"}, R"("T")", [](S s) { EXPECT_EQ(s.title, "T"); }},
      {21, {"fullscreen"}, "true", [](S s) { EXPECT_TRUE(s.fullscreen); }},
      {22, {"focus"}, "false", [](S s) { EXPECT_FALSE(s.focus); }},
      {23, {"focusable"}, "false", [](S s) { EXPECT_FALSE(s.focusable); }},
      {24, {"transparent"}, "true", [](S s) { EXPECT_TRUE(s.transparent); }},
      {25, {"maximized"}, "true", [](S s) { EXPECT_TRUE(s.maximized); }},
      {26, {"visible"}, "false", [](S s) { EXPECT_FALSE(s.visible); }},
      {27, {"decorations"}, "false", [](S s) { EXPECT_FALSE(s.decorations); }},
      {28,
       {"alwaysOnBottom", "always-on-bottom"},
       "true",
       [](S s) { EXPECT_TRUE(s.always_on_bottom); }},
      {29, {"alwaysOnTop", "always-on-top"}, "true", [](S s) { EXPECT_TRUE(s.always_on_top); }},
      {30,
       {"visibleOnAllWorkspaces", "visible-on-all-workspaces"},
       "true",
       [](S s) { EXPECT_TRUE(s.visible_on_all_workspaces); }},
      {31,
       {"contentProtected", "content-protected"},
       "true",
       [](S s) { EXPECT_TRUE(s.content_protected); }},
      {32, {"skipTaskbar", "skip-taskbar"}, "true", [](S s) { EXPECT_TRUE(s.skip_taskbar); }},
      {33, {"windowClassname"}, R"("C")", [](S s) { EXPECT_EQ(s.window_classname, "C"); }},
      {34, {"theme"}, R"("dark")", [](S s) { EXPECT_EQ(s.theme, Theme::Dark); }},
      {35,
       {"titleBarStyle", "title-bar-style"},
       R"("overlay")",
       [](S s) { EXPECT_EQ(s.title_bar_style, TitleBarStyle::Overlay); }},
      {36,
       {"trafficLightPosition", "traffic-light-position"},
       R"({"x":1,"y":2.5})",
       [](S s) {
         EXPECT_EQ(s.traffic_light_position->x, 1);
         EXPECT_EQ(s.traffic_light_position->y, 2.5);
       }},
      {37, {"hiddenTitle", "hidden-title"}, "true", [](S s) { EXPECT_TRUE(s.hidden_title); }},
      {38,
       {"acceptFirstMouse", "accept-first-mouse"},
       "true",
       [](S s) { EXPECT_TRUE(s.accept_first_mouse); }},
      {39,
       {"tabbingIdentifier", "tabbing-identifier"},
       R"("tabs")",
       [](S s) { EXPECT_EQ(s.tabbing_identifier, "tabs"); }},
      {40,
       {"additionalBrowserArgs", "additional-browser-args"},
       R"("--x")",
       [](S s) { EXPECT_EQ(s.additional_browser_args, "--x"); }},
      {41, {"shadow"}, "false", [](S s) { EXPECT_FALSE(s.shadow); }},
      {42,
       {"windowEffects", "window-effects"},
       R"({"effects":[]})",
       [](S s) { EXPECT_EQ(s.window_effects->json, R"({"effects":[]})"); }},
      {43, {"incognito"}, "true", [](S s) { EXPECT_TRUE(s.incognito); }},
      {44, {"parent"}, R"("main")", [](S s) { EXPECT_EQ(s.parent, "main"); }},
      {45,
       {"proxyUrl", "proxy-url"},
       R"("socks5://127.0.0.1:1080")",
       [](S s) { EXPECT_EQ(s.proxy_url->scheme(), "socks5"); }},
      {46,
       {"zoomHotkeysEnabled", "zoom-hotkeys-enabled"},
       "true",
       [](S s) { EXPECT_TRUE(s.zoom_hotkeys_enabled); }},
      {47,
       {"browserExtensionsEnabled", "browser-extensions-enabled"},
       "true",
       [](S s) { EXPECT_TRUE(s.browser_extensions_enabled); }},
      {48,
       {"useHttpsScheme", "use-https-scheme"},
       "true",
       [](S s) { EXPECT_TRUE(s.use_https_scheme); }},
      {49, {"devtools"}, "true", [](S s) { EXPECT_EQ(s.devtools, true); }},
      {50,
       {"backgroundColor", "background-color"},
       R"({"red":1,"green":2,"blue":3,"alpha":4})",
       [](S s) {
         // The object form names each channel, here red 1, green 2, blue 3 and alpha 4.
         const Color c = *s.background_color;
         EXPECT_EQ(std::vector<int>({c.red, c.green, c.blue, c.alpha}),
                   std::vector<int>({1, 2, 3, 4}));
       }},
      {51,
       {"backgroundThrottling", "background-throttling"},
       R"("disabled")",
       [](S s) { EXPECT_EQ(s.background_throttling, BackgroundThrottling::Disabled); }},
      {52,
       {"javascriptDisabled", "javascript-disabled"},
       "true",
       [](S s) { EXPECT_TRUE(s.javascript_disabled); }},
      {53,
       {"allowLinkPreview", "allow-link-preview"},
       "false",
       [](S s) { EXPECT_FALSE(s.allow_link_preview); }},
      {54,
       {"disableInputAccessoryView", "disable-input-accessory-view",
        "disable_input_accessory_view"},
       "true",
       [](S s) { EXPECT_TRUE(s.disable_input_accessory_view); }},
      {55,
       {"dataDirectory", "data-directory"},
       R"("cache")",
       [](S s) { EXPECT_EQ(s.data_directory, "cache"); }},
      {56,
       {"dataStoreIdentifier", "data-store-identifier"},
       "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255]",
       [](S s) {
         // Only the second and the last of the sixteen entries are read back; the last, 255, is
         // the top of the byte range.
         EXPECT_EQ((*s.data_store_identifier)[1], 1);
         EXPECT_EQ((*s.data_store_identifier)[15], 255);
       }},
      {57,
       {"scrollBarStyle", "scroll-bar-style"},
       R"("fluentOverlay")",
       [](S s) { EXPECT_EQ(s.scroll_bar_style, ScrollBarStyle::FluentOverlay); }},
      {58,
       {"activityName", "activity-name"},
       R"("A")",
       [](S s) { EXPECT_EQ(s.activity_name, "A"); }},
      {59,
       {"createdByActivityName", "created-by-activity-name"},
       R"("B")",
       [](S s) { EXPECT_EQ(s.created_by_activity_name, "B"); }},
      {60,
       {"requestedBySceneIdentifier", "requested-by-scene-identifier"},
       R"("C")",
       [](S s) { EXPECT_EQ(s.requested_by_scene_identifier, "C"); }},
      {61,
       {"generalAutofillEnabled", "general-autofill-enabled"},
       "false",
       [](S s) { EXPECT_FALSE(s.general_autofill_enabled); }},
  };
  return cases;
}

// For every row, parses a one-key object once under the key and once under each alias, and runs
// the row's check on each result.
TEST(WindowSpecFields, EveryKeyAndAliasSetsItsField) {
  const auto& cases = field_cases();
  // The table must have one row for each of the 61 fields.
  ASSERT_EQ(cases.size(), 61u);
  std::size_t aliases = 0;
  for (const FieldCase& c : cases) {
    // Pointer arithmetic gives the row's 0-based index, so the row at offset 2 must carry number
    // 3. This keeps the table in the field order that MainWindowValues follows.
    EXPECT_EQ(c.number, &c - cases.data() + 1) << "rows out of the record's order";
    // Counts names beyond the key. Row 54 adds two because it has two aliases.
    aliases += c.names.size() - 1;
    for (const char* name : c.names) {
      // The trace names the field and the spelling under test, so a failure shows which alias went
      // wrong.
      SCOPED_TRACE(std::string("field ") + std::to_string(c.number) + " as \"" + name + "\"");
      // For row 11 and its alias this builds {"min-width":10}.
      auto spec = WindowSpec::from_json(std::string("{\"") + name + "\":" + c.value + "}");
      // An ASSERT failure returns from the whole test, so later rows and aliases are not tried
      // after the first parse that fails.
      ASSERT_TRUE(spec.ok()) << spec.error().message;
      c.check(*spec);
    }
  }
  // Thirty-four fields with one alias each, plus row 54 with two, make 36.
  EXPECT_EQ(aliases, 36u);
}

// Giving a field under its key and under any of its aliases in one object must be refused just as
// a repeated key is.
TEST(WindowSpecFields, KeyAndAnyAliasTogetherAreADuplicate) {
  for (const FieldCase& c : field_cases()) {
    for (std::size_t i = 1; i < c.names.size(); ++i) {
      SCOPED_TRACE(c.names[i]);
      // For row 4 this builds {"userAgent":"UA/1","user-agent":"UA/1"}. The value is valid under
      // both names, so only the repetition can cause the refusal.
      auto spec = WindowSpec::from_json(std::string("{\"") + c.names[0] + "\":" + c.value + ",\"" +
                                        c.names[i] + "\":" + c.value + "}");
      ASSERT_FALSE(spec.ok());
      // The message names the field by its key, even though the alias came second.
      EXPECT_EQ(spec.error().message, std::string("duplicate field \"") + c.names[0] + "\"");
    }
  }
}

// Each field's key, given a value no field of its kind accepts, must fail with an error that names
// the key.
TEST(WindowSpecFields, EveryFieldRefusesAValueOfTheWrongKind) {
  for (const FieldCase& c : field_cases()) {
    SCOPED_TRACE(c.names[0]);
    // An array fits no field but the data store identifier; a bare object fits only a few.
    const char* wrong = c.number == 56 ? "{}" : "[true]";
    auto spec = WindowSpec::from_json(std::string("{\"") + c.names[0] + "\":" + wrong + "}");
    ASSERT_FALSE(spec.ok());
    // Only the naming of the field is checked, not the rest of the wording.
    EXPECT_NE(spec.error().message.find(std::string("field \"") + c.names[0] + "\""),
              std::string::npos)
        << spec.error().message;
  }
}

// One parameter of the WindowSpecJson suite: the input text, plus either a check for a parse that
// must succeed or the text a refusal must contain.
struct JsonCase {
  const char* name;
  const char* json;
  std::function<void(const WindowSpec&)> check;  // empty: must be refused
  const char* error = "";                        // part of the refusal's text
};

// GoogleTest calls this to print a parameter, so failures show the case's name instead of its raw
// bytes.
void PrintTo(const JsonCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowSpecJson : public ::testing::TestWithParam<JsonCase> {};

// Parses the case's JSON, then either runs the check or requires a refusal whose message contains
// the expected text.
TEST_P(WindowSpecJson, Reads) {
  const JsonCase& c = GetParam();
  auto spec = WindowSpec::from_json(c.json);
  // An empty std::function marks a case that must be refused.
  if (c.check) {
    ASSERT_TRUE(spec.ok()) << spec.error().message;
    c.check(*spec);
  } else {
    ASSERT_FALSE(spec.ok());
    // With the default empty error text, find returns 0, so such a case checks only that the input
    // was refused.
    EXPECT_NE(spec.error().message.find(c.error), std::string::npos) << spec.error().message;
  }
}

// The refusing cases cover repeated keys at the top level and inside nested objects, unknown keys
// (matched by case), values of the wrong type, where the error names the alias as written, input
// that is not an object, and input that is not valid JSON. The accepting cases show where reading
// is lenient: theme and title-bar style ignore case, and unknown text falls back to Light and to
// Visible. The scroll-bar style must match exactly. The last lambda names each instance after
// JsonCase::name, so those names must stay unique and valid GoogleTest names.
INSTANTIATE_TEST_SUITE_P(
    Rules, WindowSpecJson,
    ::testing::Values(
        JsonCase{"KeyAndAliasSetOneField", R"({"user-agent":"UA","min-width":10})",
                 [](const WindowSpec& s) {
                   // A key and an alias for different fields can be mixed in one object.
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
        JsonCase{"NestedRepeatedKey",
                 R"({"backgroundColor":{"red":1,"red":2,"green":3,"blue":4}})",
                 {},
                 "field \"backgroundColor\": duplicate key \"red\""},
        JsonCase{"NestedRepeatedKeyInAMargin",
                 R"({"prevent-overflow":{"width":1,"height":2,"width":3}})",
                 {},
                 "field \"prevent-overflow\": duplicate key \"width\""},
        JsonCase{"SameKeyInSeparateObjectsIsFine",
                 R"({"x":5,"trafficLightPosition":{"x":1,"y":2}})",
                 [](const WindowSpec& s) {
                   // Duplicates are judged within each object, so the top-level x and the x inside
                   // trafficLightPosition do not clash.
                   EXPECT_EQ(s.x, 5);
                   EXPECT_EQ(s.traffic_light_position->x, 1);
                 }},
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
                   // http and https addresses become External and keep the whole URL.
                   EXPECT_EQ(s.url.kind, WebAddress::Kind::External);
                   EXPECT_EQ(s.url.url->href(), "https://quorin.site/vantor/");
                 }},
        JsonCase{"HttpUrlIsExternal", R"({"url":"http://example.com"})",
                 [](const WindowSpec& s) { EXPECT_EQ(s.url.kind, WebAddress::Kind::External); }},
        JsonCase{"OtherSchemeIsCustomProtocol", R"({"url":"orvane://localhost/a"})",
                 [](const WindowSpec& s) {
                   // Any other scheme is a custom protocol, with the URL still parsed.
                   EXPECT_EQ(s.url.kind, WebAddress::Kind::CustomProtocol);
                   EXPECT_EQ(s.url.url->scheme(), "orvane");
                 }},
        JsonCase{"RelativeTextIsLocalPage", R"({"url":"index.html"})",
                 [](const WindowSpec& s) {
                   // Text that does not parse as an absolute URL is kept as a local page path.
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
                   // An object gives a margin instead of a plain flag. The width and height are
                   // unsigned, which is why a negative width is refused.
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
                   // Hex digits are read in either case, so "0a" gives 10, "0c" gives 12 and "ff"
                   // gives 255.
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
                   // Throttling is read from its lowercase name.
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
