#pragma once

#include <string>

namespace zorvik {

// The content text of the missing-runtime dialog, with its download link.
std::wstring missing_runtime_dialog_text();

// Shows the missing-runtime task dialog (no owner) and returns when the user closes it.
// The link opens in the default browser and leaves the dialog open.
void show_missing_runtime_dialog();

}  // namespace zorvik
