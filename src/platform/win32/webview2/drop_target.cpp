/*
 * Takes file drops away from the page by putting one file-only drop target on a host window and
 * its descendants, and reports file drags to a listener. dragged_paths reads the file list a drag
 * carries. FileDropTarget's callbacks read that list on enter and on drop, keep whether the drag
 * carries files in carries_files_, and answer copy or none from that flag. FileDropTakeover
 * registers that single target on each window that window_and_descendants lists, remembers those
 * windows in taken_, and revokes them in release(), which its destructor also calls.
 */
#include "platform/win32/webview2/drop_target.h"

#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/system/windows_text.h"
#include "platform/win32/webview2/hresult_text.h"
#include "platform/win32/win32_entries.h"

namespace zorvik::webview2 {
namespace {

inline constexpr GUID kIidDropTarget = {
    0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The paths a drag carries as a file list; empty when it carries none.
std::vector<std::string> dragged_paths(IDataObject* data) {
  std::vector<std::string> paths;
  if (data == nullptr)
    return paths;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium)))
    return paths;
  // If the lock fails, the list stays empty, but the medium is still released below.
  if (auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
    // Index 0xFFFFFFFF with no buffer asks DragQueryFileW for the number of files instead of a
    // name.
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // A null buffer returns the length without the terminator: a 12-character path gets a
      // 13-character buffer, and the resize trims it back to 12.
      UINT length = DragQueryFileW(drop, i, nullptr, 0);
      std::wstring wide(length + 1, L'\0');
      DragQueryFileW(drop, i, wide.data(), length + 1);
      wide.resize(length);
      // A path narrow_exactly cannot convert is skipped, so the list may hold fewer paths than the
      // drag does.
      if (auto path = narrow_exactly(wide))
        paths.push_back(std::move(*path));
    }
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  return paths;
}

class FileDropTarget final : public ComObject<IDropTarget, kIidDropTarget> {
 public:
  FileDropTarget(HWND host, FileDropListener listener)
      : host_(host), listener_(std::move(listener)) {}

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
    return com_entry([&] {
      std::vector<std::string> paths = dragged_paths(data);
      // Whether the drag carries files is decided once, on entry; DragOver only reads this flag.
      carries_files_ = !paths.empty();
      if (carries_files_)
        report(FileDropEvent::Kind::Enter, std::move(paths), pt);
      return answer(effect);
    });
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL pt, DWORD* effect) override {
    return com_entry([&] {
      if (carries_files_)
        report(FileDropEvent::Kind::Over, {}, pt);
      return answer(effect);
    });
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    return com_entry([&] {
      if (carries_files_)
        report(FileDropEvent::Kind::Leave, {}, {0, 0});
      // Cleared so that after a drag leaves, the next DragOver reports nothing until DragEnter
      // decides again.
      carries_files_ = false;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
    return com_entry([&] {
      std::vector<std::string> paths = dragged_paths(data);
      // Drop reads the data again instead of trusting the flag from DragEnter, and it clears the
      // flag only after answer() has used it.
      carries_files_ = !paths.empty();
      if (carries_files_)
        report(FileDropEvent::Kind::Drop, std::move(paths), pt);
      HRESULT hr = answer(effect);
      carries_files_ = false;
      return hr;
    });
  }

 private:
  // Returns S_OK whether or not the drag is accepted; a null effect pointer is left untouched.
  HRESULT answer(DWORD* effect) const {
    if (effect)
      *effect = carries_files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }

  void report(FileDropEvent::Kind kind, std::vector<std::string> paths, POINTL screen) {
    if (!listener_)
      return;
    POINT point{screen.x, screen.y};
    // Positions other than Leave go from screen to host_'s client coordinates: a screen point
    // (500, 300) over a client area whose origin is at (100, 50) becomes (400, 250). Leave always
    // carries (0, 0).
    if (kind != FileDropEvent::Kind::Leave)
      ScreenToClient(host_, &point);
    FileDropEvent event;
    event.kind = kind;
    event.paths = std::move(paths);
    event.x = kind == FileDropEvent::Kind::Leave ? 0 : point.x;
    event.y = kind == FileDropEvent::Kind::Leave ? 0 : point.y;
    listener_(event);
  }

  HWND host_;
  FileDropListener listener_;
  bool carries_files_ = false;
};

}  // namespace

namespace {

BOOL collect_window(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

}  // namespace

std::vector<HWND> window_and_descendants(HWND root) {
  // root comes first, followed by each window that collect_window is handed.
  std::vector<HWND> windows{root};
  enum_child_windows<collect_window>(root, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

FileDropTakeover::FileDropTakeover(HWND host, FileDropListener listener)
    : host_(host),
      target_(ComRef<IDropTarget>::adopt(new FileDropTarget(host, std::move(listener)))) {}

FileDropTakeover::~FileDropTakeover() {
  release();
}

HRESULT FileDropTakeover::take_over() {
  // Windows that are gone may come back under the same handle: forget them.
  std::erase_if(taken_, [](HWND window) { return !IsWindow(window); });
  HRESULT first_failure = S_OK;
  for (HWND window : window_and_descendants(host_)) {
    // Windows already taken are skipped, so a repeat call touches only new ones.
    if (std::find(taken_.begin(), taken_.end(), window) != taken_.end())
      continue;
    // DRAGDROP_E_NOTREGISTERED is the usual answer: most windows have no target. A window of
    // another process (the runtime's browser process owns some under the host) keeps its target
    // in that process: revoking it from here would release that process's pointer, and only
    // registering is tried, which OLE may refuse.
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == GetCurrentProcessId())
      RevokeDragDrop(window);
    // Every window gets the same target_ object.
    HRESULT hr = RegisterDragDrop(window, target_.get());
    if (SUCCEEDED(hr))
      taken_.push_back(window);
    else if (SUCCEEDED(first_failure))
      first_failure = hr;
  }
  return first_failure;
}

bool FileDropTakeover::holds(HWND window) const {
  // A destroyed window that is still listed in taken_ does not count.
  return IsWindow(window) && std::find(taken_.begin(), taken_.end(), window) != taken_.end();
}

void FileDropTakeover::release() {
  for (HWND window : taken_)
    if (IsWindow(window))
      RevokeDragDrop(window);
  // Cleared so that a second release(), such as the destructor's after an explicit call, revokes
  // nothing.
  taken_.clear();
}

}  // namespace zorvik::webview2
