/*
 * Decides whether a permission request may be put to the user, and under which site, from the
 * frames a web view has reported. record_subframe collects subframe sites as the page loads.
 * permission_asker refuses while the main frame is loading, when the main frame has no origin, or
 * when a recorded subframe belongs neither to the main frame's site nor to the app.
 */
#include "window/permission_asker.h"

#include "common/url/url.h"

namespace zorvik {
namespace {

// The origin of `address`; empty when it has none (opaque, or not a URL).
std::string site_of(std::string_view address) {
  auto url = Url::parse(address);
  if (!url)
    return {};
  // An opaque origin serialises as "null", and it is turned into empty here so that it is never
  // named.
  std::string origin = url->origin();
  return origin == "null" ? std::string() : origin;
}

// Documents that take the origin of the frame that made them.
bool inherits_origin(std::string_view address) {
  return address == "about:blank" || address == "about:srcdoc";
}

bool is_apps_own(std::string_view address, const std::string& app_site, const PermissionApp& app) {
  auto url = Url::parse(address);
  if (!url)
    return false;
  // app_site is empty when the app's address has no origin, and this check keeps that case from
  // matching anything.
  if (!app_site.empty() && url->origin() == app_site)
    return true;
  const std::string_view scheme = url->scheme();
  const bool web = scheme == "http" || scheme == "https";
  for (const std::string& own : app.own_schemes)
    if (scheme == own || (web && url->host() == own + ".localhost"))
      return true;
  return false;
}

PermissionAsker refuse(std::string reason) {
  return {true, {}, std::move(reason)};
}

}  // namespace

void record_subframe(PermissionFrames& frames, std::string_view address) {
  if (inherits_origin(address))
    return;
  auto url = Url::parse(address);
  if (!url) {
    // A frame whose address does not parse still gets an entry of its own, so it blocks a request
    // like any other site.
    frames.subframe_sites.insert("invalid:");
    return;
  }
  std::string origin = url->origin();
  // An opaque origin is recorded as its scheme, for example "data:" for a data: frame, so all such
  // frames share one entry.
  frames.subframe_sites.insert(origin != "null" ? std::move(origin)
                                                : std::string(url->scheme()) + ":");
}

PermissionAsker permission_asker(const PermissionFrames& frames, const PermissionApp& app) {
  if (frames.main_frame_loading)
    return refuse("the page is loading another address");
  const std::string site = site_of(frames.main_frame_address);
  if (site.empty())
    return refuse("the page has no site to name");
  const std::string app_site = site_of(app.address);
  // std::set iterates in sorted order, so the refusal names the first foreign site in that order.
  for (const std::string& address : frames.subframe_sites) {
    if (is_apps_own(address, app_site, app))
      continue;
    const std::string frame_site = site_of(address);
    if (frame_site == site)
      continue;
    return refuse("a frame of " +
                  (frame_site.empty() ? std::string("a page without a site") : frame_site) +
                  " in a page of " + site + " may have asked, and the engine does not say which");
  }
  return {false, site, {}};
}

std::string refused_permission_line(std::string_view what, const PermissionAsker& asker) {
  return "refused a page's request to " + std::string(what) + ": " + asker.reason;
}

}  // namespace zorvik
