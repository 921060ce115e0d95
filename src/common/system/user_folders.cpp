/*
 * The shell is asked for the user's local application data folder as UTF-8, and a failure or an
 * empty path counts as none.
 */
#include "common/system/user_folders.h"

#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <shlobj.h>

#include "common/system/windows_text.h"

namespace zorvik {

std::optional<std::string> local_application_data_folder() {
  PWSTR raw = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  std::optional<std::string> folder;
  if (SUCCEEDED(result) && raw && raw[0] != L'\0')
    folder = narrow(raw);
  // The pointer is freed on every path, and freeing null does nothing.
  CoTaskMemFree(raw);
  return folder;
}

}  // namespace zorvik
