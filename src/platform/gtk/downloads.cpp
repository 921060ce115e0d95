/*
 * Routes a WebKit context's downloads into the user's downloads folder. save_downloads_to_folder
 * hooks each new download, once per context. on_decide_destination claims a free numbered file and
 * stores its path on the download under kSavedKey. on_failed marks the download and removes the
 * claimed and partial files. on_finished skips a marked download and otherwise announces the saved
 * file's name through notify_desktop.
 */
#include "platform/gtk/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/log/log.h"
#include "common/system/file_path.h"
#include "platform/gtk/desktop_notification.h"
#include "platform/gtk/gtk_entries.h"
#include "window/download_name.h"

namespace zorvik::gtk {
namespace {

constexpr const char* kWatchedKey = "zorvik-downloads-watched";
constexpr const char* kSavedKey = "zorvik-download-file";
constexpr const char* kFailedKey = "zorvik-download-failed";
constexpr unsigned kMostNumbers = 10000;

std::string downloads_folder() {
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder)
    return folder;
  return join_path(g_get_home_dir(), "Downloads");
}

// Claims the first free name by creating the file, so that neither another download nor
// another program's file is ever overwritten between the choice and the write.
std::string claim_file(const std::string& folder, const std::string& name) {
  // numbered_download_name gives the candidate name for each attempt; after kMostNumbers taken
  // names the search gives up and returns an empty path.
  for (unsigned attempt = 0; attempt < kMostNumbers; ++attempt) {
    std::string path = join_path(folder, numbered_download_name(name, attempt));
    // O_EXCL makes creation fail with EEXIST when the name exists, so the check and the claim are
    // one step; the empty file is closed here and filled later by the engine.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    // Any error other than an existing name ends the search at once with an empty path, which the
    // caller treats as a reason to cancel.
    if (errno != EEXIST) {
      program_log().say("cannot save a download as " + path + ": " + std::strerror(errno));
      return {};
    }
  }
  program_log().say("cannot save a download: every name for " + name + " is taken");
  return {};
}

const std::string* saved_file(WebKitDownload* download) {
  return static_cast<const std::string*>(g_object_get_data(G_OBJECT(download), kSavedKey));
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  const std::string folder = downloads_folder();
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    program_log().say("cannot create the downloads folder " + folder);
    // Returning TRUE tells WebKit the signal was handled, so no other handler picks a destination
    // for the cancelled download.
    webkit_download_cancel(download);
    return TRUE;
  }
  std::string path = claim_file(folder, sanitise_download_name(suggested ? suggested : ""));
  if (path.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The download owns this copy of the path; GLib deletes it with the lambda when the download is
  // finalized or the key is set again.
  g_object_set_data_full(G_OBJECT(download), kSavedKey, new std::string(path),
                         [](gpointer p) { delete static_cast<std::string*>(p); });
  // Overwriting is allowed because O_EXCL created this empty file a moment ago.
  webkit_download_set_allow_overwrite(download, TRUE);  // the file we just claimed
  webkit_download_set_destination(download, path.c_str());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  // The mark lets on_finished skip the notification, since WebKit emits finished after failed as
  // well.
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
  const std::string* path = saved_file(download);
  std::string what;
  if (path) {
    gchar* name = g_path_get_basename(path->c_str());
    what = name;
    g_free(name);
  } else {
    // With no claimed path, the download is named by its request URL, passed through loggable_url.
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    what = loggable_url(uri ? uri : "");
  }
  program_log().say("download of " + what +
                    " failed: " + (error ? error->message : "unknown error"));
  if (path) {
    unlink(path->c_str());
    unlink((*path + ".wkdownload").c_str());  // the engine's partial file, if it left one
  }
}

void on_finished(WebKitDownload* download, gpointer) {
  const std::string* path = saved_file(download);
  if (!path || g_object_get_data(G_OBJECT(download), kFailedKey))
    return;
  gchar* name = g_path_get_basename(path->c_str());
  const DownloadNotice notice = finished_download_notice(name);
  g_free(name);
  notify_desktop(notice.summary, notice.body);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  connect_signal<on_decide_destination>(download, "decide-destination", nullptr);
  connect_signal<on_failed>(download, "failed", nullptr);
  connect_signal<on_finished>(download, "finished", nullptr);
}

}  // namespace

void save_downloads_to_folder(WebKitWebContext* context) {
  // The kWatchedKey mark on the context keeps a second call from connecting download-started
  // twice.
  if (g_object_get_data(G_OBJECT(context), kWatchedKey))
    return;
  g_object_set_data(G_OBJECT(context), kWatchedKey, GINT_TO_POINTER(1));
  connect_signal<on_download_started>(context, "download-started", nullptr);
}

}  // namespace zorvik::gtk
