/*
 * Tests how PageScripts builds a web view's scripts from an invoke key and options: the OS name,
 * whether the scheme is https, and a flag that adds a prototype freeze. It also tests the path,
 * event and window module scripts and the event emit, listen and unlisten builders. The tests
 * cover the order for_webview returns and that the key appears only in the transport script. They
 * also check that no placeholder survives, that option values and labels are embedded as escaped
 * JSON, and that event names cannot break out of their string literals.
 */
#include "bridge/page_scripts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "bridge/event_scripts.h"

namespace zorvik {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The key has no quote or backslash, so embedding leaves it unchanged and it can be searched for
// verbatim.
constexpr std::string_view kKey = "k3Y.-:+=^!/*?&<>()[]";

// Counts overlapping matches too, because each search resumes one character after the last hit.
std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto pos = text.find(part); pos != std::string_view::npos; pos = text.find(part, pos + 1))
    ++n;
  return n;
}

TEST(PageScripts, OrderAndModulesForOneWebView) {
  const auto scripts = PageScripts::prepare(kKey, {"windows", false, false});
  // Four fixed scripts plus the extras, with the empty extra dropped: 4 + 3 − 1 = 6.
  const auto list = scripts.for_webview("main", "main", {"path()", "", "drag()"});
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0], scripts.internals_script());
  EXPECT_EQ(list[1], scripts.transport_script());
  EXPECT_EQ(list[2], scripts.metadata_script("main", "main"));
  EXPECT_EQ(list[3], scripts.combined_script());
  EXPECT_EQ(list[4], "path()");
  EXPECT_EQ(list[5], "drag()");
}

TEST(PageScripts, KeyIsInTheTransportClosureOnly) {
  const auto scripts = PageScripts::prepare(kKey, {"windows", false, false});
  // JSON.parse of a double-quoted string inside a single-quoted literal, the same form embed_json
  // produces.
  const std::string embedded = "const invokeKey = JSON.parse('\"" + std::string(kKey) + "\"')";
  // Exactly one occurrence, so the key is not repeated anywhere else in the transport script.
  EXPECT_EQ(count(scripts.transport_script(), kKey), 1u);
  EXPECT_THAT(scripts.transport_script(), HasSubstr(embedded));
  for (const auto& script : scripts.for_webview("main", "main", {})) {
    if (script != scripts.transport_script()) {
      EXPECT_THAT(script, Not(HasSubstr(kKey)));
    }
  }
}

TEST(PageScripts, NoPlaceholderIsLeftInAnyScript) {
  // Covers all four OS and scheme combinations, with the freeze flag on.
  for (const char* os : {"windows", "linux"}) {
    for (bool https : {false, true}) {
      const auto scripts = PageScripts::prepare(kKey, {os, https, true});
      auto list = scripts.for_webview(
          "main", "main",
          {path_module_script(os), event_module_script(), window_module_script(os)});
      for (const auto& script : list) {
        EXPECT_THAT(script, Not(HasSubstr("__TEMPLATE_")));
        EXPECT_THAT(script, Not(HasSubstr("__RAW_")));
      }
    }
  }
}

TEST(PageScripts, OptionsReachTheirPlaceholders) {
  const auto plain = PageScripts::prepare(kKey, {"windows", false, false});
  // Differs from `plain` in every option, so each assertion below can only pass if its own option
  // reached the script.
  const auto secure = PageScripts::prepare(kKey, {"linux", true, true});
  EXPECT_THAT(plain.transport_script(), HasSubstr(R"(JSON.parse('"windows"'))"));
  EXPECT_THAT(plain.transport_script(), HasSubstr(R"(JSON.parse('"http"'))"));
  EXPECT_THAT(plain.combined_script(), HasSubstr(R"(JSON.parse('{"pattern":"brownfield"}'))"));
  EXPECT_THAT(plain.combined_script(), Not(HasSubstr("Object.freeze(Object.prototype)")));
  EXPECT_THAT(secure.transport_script(), HasSubstr(R"(JSON.parse('"linux"'))"));
  EXPECT_THAT(secure.transport_script(), HasSubstr(R"(JSON.parse('"https"'))"));
  EXPECT_THAT(secure.combined_script(), HasSubstr(R"(JSON.parse('"https"'))"));
  EXPECT_THAT(secure.combined_script(), HasSubstr("Object.freeze(Object.prototype)"));
  // The freeze comes first, before any other part of the combined script runs.
  EXPECT_LT(secure.combined_script().find("Object.freeze(Object.prototype)"),
            secure.combined_script().find("__ORVANE_PATTERN__"));
}

TEST(PageScripts, MetadataCarriesLabelsAsJsonStrings) {
  const auto scripts = PageScripts::prepare(kKey, {"windows", false, false});
  // The label holds a single quote, double quotes and a trailing backslash. The expected text
  // escapes only the double quotes and the backslash, as a JSON string does.
  const auto metadata = scripts.metadata_script("main", "it's \"x\"\\");
  EXPECT_THAT(metadata, HasSubstr(R"(currentWindow: { label: "main" })"));
  EXPECT_THAT(metadata, HasSubstr(R"(currentWebview: { label: "it's \"x\"\\" })"));
}

TEST(ModuleScripts, PathSeparatorsFollowTheOperatingSystem) {
  // The separator's JSON text "\\" has its backslashes doubled again inside the single-quoted
  // literal, giving four.
  EXPECT_THAT(path_module_script("windows"),
              HasSubstr(R"(sep: JSON.parse('"\\\\"'), delimiter: JSON.parse('";"'))"));
  EXPECT_THAT(path_module_script("linux"),
              HasSubstr(R"(sep: JSON.parse('"/"'), delimiter: JSON.parse('":"'))"));
}

TEST(ModuleScripts, EventModuleRemovesThroughItsArguments) {
  EXPECT_THAT(event_module_script(), HasSubstr(event_unlisten_script_for("event", "eventId")));
}

TEST(EventScripts, EmitHasTheFixedForm) {
  // The largest 32-bit id is printed as 4294967295, so ids are written as unsigned numbers.
  const std::array<std::uint32_t, 2> ids{7, 4294967295u};
  EXPECT_EQ(event_emit_script("orvane://resize", R"({"w":1})", ids),
            "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
            "fn && fn({event: 'orvane://resize', payload: {\"w\":1}}, [7,4294967295]) })()");
}

TEST(EventScripts, EventNamesCannotLeaveTheirString) {
  const std::array<std::uint32_t, 1> ids{1};
  // The name holds a single quote, a backslash and a newline, and the payload "null" is inserted
  // as given.
  const auto script = event_emit_script("a'+alert(1)+'\\\n", "null", ids);
  EXPECT_THAT(script, HasSubstr(R"({event: 'a\'+alert(1)+\'\\\n', payload: null})"));
  // Listen and unlisten write the name as a double-quoted JSON string, so a single quote in it
  // needs no escape.
  EXPECT_THAT(event_listen_script("a'b", {{"kind", "Any"}}, 3, 9), HasSubstr(R"(["a'b"])"));
  EXPECT_THAT(event_unlisten_script("a'b", 3), HasSubstr(R"(all, "a'b"))"));
}

TEST(MainFrameOnly, GuardsWithTheTopLevelWindow) {
  EXPECT_EQ(main_frame_only("run()"), "if (window === window.top) {\nrun()\n}\n");
}

}  // namespace
}  // namespace zorvik
