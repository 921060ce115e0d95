#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>

namespace zorvik {

// Which site a page's permission request may be put to the user as, when the engine does not
// say which frame asked. WebKitGTK's permission request names no frame and no origin; what the
// backend knows is what the web view reported of its loads, and that is what this decides on.
//
//   PermissionFrames frames;
//   frames.main_frame_address = "https://maker.example/vantor/";  // at its commit
//   record_subframe(frames, "https://maker.example/vantor/frame.html");
//   PermissionAsker asker = permission_asker(frames, {app_address, own_schemes});
//   if (asker.refused) log(refused_permission_line("use your camera", asker));
//   else ask_the_user(asker.site);
//
// A request is refused while the main frame loads another address: the address the engine
// reports then is the one asked for, not the document's, and the document that asked may be
// about to go. Otherwise it is the committed main frame's site that the prompt names, unless
// the page holds, or held since that commit, a frame of another site that is not the app's own:
// that frame may be the one asking, and naming the main frame's site would put its request to
// the user under a name it does not have. A frame of the app's own site or schemes, or of the
// main frame's site, does not stand in the way. A document without a site of its own (about:blank,
// data:, a local scheme without an origin) is never named.

struct PermissionFrames {
  bool main_frame_loading = false;  // a main-frame load started and has not committed or ended
  std::string main_frame_address;   // the address the main frame committed last; empty: none
  // The sites of the subframes committed since, one entry each (record_subframe).
  std::set<std::string> subframe_sites;
};

// Records a subframe's committed address, as its origin (or its scheme alone when it has none),
// so that a page that loads frame after frame keeps one entry per site. about:blank and
// about:srcdoc take the origin of the frame that made them and are not recorded.
void record_subframe(PermissionFrames& frames, std::string_view address);

struct PermissionAsker {
  bool refused = true;
  std::string site;    // asked: the origin the prompt names
  std::string reason;  // refused: why
};

// The app a web view shows: a frame of the hosted address's origin, or of one of the program's
// own schemes ("orvane", "ipc", or their http form "http://orvane.localhost/"), is the app's own.
struct PermissionApp {
  std::string_view address;
  std::span<const std::string> own_schemes;
};

PermissionAsker permission_asker(const PermissionFrames& frames, const PermissionApp& app);

// The one line said when a request for `what` ("use your camera") is refused.
std::string refused_permission_line(std::string_view what, const PermissionAsker& asker);

}  // namespace zorvik
