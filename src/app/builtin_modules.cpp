/*
 * Returns one Module per built-in name in the listed order, each holding only its name.
 */
#include "app/builtin_modules.h"

namespace zorvik {

std::vector<Module> builtin_modules() {
  std::vector<Module> modules;
  for (const char* name :
       {"path", "event", "window", "webview", "app", "resources", "image", "menu"})
    modules.push_back(Module{name, {}, {}, {}});
  return modules;
}

}  // namespace zorvik
