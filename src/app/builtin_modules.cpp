#include "app/builtin_modules.h"

#include "bridge/page_scripts.h"

namespace zorvik {

std::vector<Module> builtin_modules(std::string_view os_name) {
  std::vector<Module> modules;
  for (const char* name :
       {"path", "event", "window", "webview", "app", "resources", "image", "menu"})
    modules.push_back(Module{name, {}, {}, {}});
  modules[0].page_script = path_module_script(os_name);
  modules[1].page_script = event_module_script();
  modules[2].page_script = window_module_script(os_name);
  return modules;
}

}  // namespace zorvik
