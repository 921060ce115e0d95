/*
 * Stores modules in registration order behind a mutex and gives out pointers into the store. A
 * module's initialise runs inside add, under the lock.
 */
#pragma once

#include <deque>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/window_shell.h"

namespace zorvik {

// The shell's module list: registration order kept, guarded by one lock.
class ModuleRegistry {
 public:
  Expected<void> add(Module module) {
    std::lock_guard lock(mutex_);
    modules_.push_back(std::move(module));
    // The module is stored before initialise runs, so a module whose initialise fails stays listed
    // and can still be found.
    if (modules_.back().initialise)
      return modules_.back().initialise();
    return {};
  }
  std::vector<const Module*> list() const {
    std::lock_guard lock(mutex_);
    std::vector<const Module*> out;
    for (const auto& m : modules_)
      out.push_back(&m);
    return out;
  }
  const Module* find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& m : modules_)
      if (m.name == name)
        return &m;
    return nullptr;
  }

 private:
  mutable std::mutex mutex_;
  // push_back on a deque never moves existing elements, so the pointers returned by list and find
  // stay valid as more modules are added.
  std::deque<Module> modules_;  // stable addresses
};

}  // namespace zorvik
