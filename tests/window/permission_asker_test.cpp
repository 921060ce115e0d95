#include "window/permission_asker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvik {
namespace {

PermissionFrames frames(bool loading, std::string main, std::vector<std::string> subframes) {
  PermissionFrames f;
  f.main_frame_loading = loading;
  f.main_frame_address = std::move(main);
  for (const std::string& address : subframes)
    record_subframe(f, address);
  return f;
}

TEST(PermissionAsker, NamesOnlyASiteThatCannotBeAnother) {
  const std::string app = "https://maker.example/vantor/";
  const std::vector<std::string> own_schemes = {"orvane", "ipc"};
  const std::string foreign = "http://127.0.0.1:8000/popup.html";
  struct Row {
    const char* what;
    PermissionFrames frames;
    std::string site;    // empty: refused
    std::string reason;  // refused: the reason given
  };
  const Row rows[] = {
      {"the hosted app", frames(false, app, {}), "https://maker.example", ""},
      {"a foreign page names itself", frames(false, foreign, {}), "http://127.0.0.1:8000", ""},
      {"while the main frame loads another address (a page moving to the app's)",
       frames(true, foreign, {}), "", "the page is loading another address"},
      {"while the app itself loads", frames(true, app, {}), "",
       "the page is loading another address"},
      {"nothing committed yet", frames(false, "", {}), "", "the page has no site to name"},
      {"about:blank", frames(false, "about:blank", {}), "", "the page has no site to name"},
      {"data:", frames(false, "data:text/html,x", {}), "", "the page has no site to name"},
      {"the local scheme has no origin to name", frames(false, "orvane://localhost/index.html", {}),
       "", "the page has no site to name"},
      {"frames of the same site", frames(false, app, {"https://maker.example/vantor/frame.html"}),
       "https://maker.example", ""},
      {"frames of the app's own schemes and blank frames",
       frames(false, app,
              {"orvane://localhost/x", "http://ipc.localhost/y", "about:blank", "about:srcdoc"}),
       "https://maker.example", ""},
      {"a third-party frame in the app",
       frames(false, app, {"https://maker.example/a", "https://ads.example/frame"}), "",
       "a frame of https://ads.example in a page of https://maker.example may have asked, and "
       "the engine does not say which"},
      {"another port is another site", frames(false, app, {"https://maker.example:8443/frame"}), "",
       "a frame of https://maker.example:8443 in a page of https://maker.example may have asked, "
       "and the engine does not say which"},
      {"a frame without a site", frames(false, app, {"data:text/html,<script>1</script>"}), "",
       "a frame of a page without a site in a page of https://maker.example may have asked, and "
       "the engine does not say which"},
      {"a foreign page that frames the app: its own name, never the app's",
       frames(false, foreign, {"https://maker.example/vantor/"}), "http://127.0.0.1:8000", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const PermissionAsker asker = permission_asker(row.frames, {app, own_schemes});
    EXPECT_EQ(asker.refused, row.site.empty());
    EXPECT_EQ(asker.site, row.site);
    EXPECT_EQ(asker.reason, row.reason);
  }
  {
    SCOPED_TRACE("a page that loads frame after frame keeps one entry per site");
    PermissionFrames many = frames(false, app, {});
    for (int i = 0; i < 100; ++i)
      record_subframe(many, "https://ads.example/slot?n=" + std::to_string(i));
    EXPECT_EQ(many.subframe_sites, (std::set<std::string>{"https://ads.example"}));
  }
  EXPECT_EQ(refused_permission_line("use your camera",
                                    permission_asker(frames(true, app, {}), {app, own_schemes})),
            "refused a page's request to use your camera: the page is loading another address");
}

}  // namespace
}  // namespace zorvik
