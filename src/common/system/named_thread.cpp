/*
 * A body runs on a platform thread with a chosen stack size, and the caller waits for it to end.
 * run_on_named_thread hands thread_main a ThreadStart that lives on the caller's own stack, which
 * is sound only because it joins before returning. thread_main records the name for fail_fast's
 * diagnostic and names the thread for the system. It then runs the body through run_guarded, so an
 * escaping exception ends the process.
 */
#include "common/system/named_thread.h"

#include <cstring>
#include <string>

#include "common/system/exception_guard.h"
#include "common/system/fail_fast.h"

#ifdef _WIN32
#include "common/system/windows_text.h"
#else
#include <pthread.h>
#endif

namespace zorvik {
namespace {

struct ThreadStart {
  const char* name;
  std::function<void()> body;
};

#ifdef _WIN32
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

void name_system_thread(const char* name) {
  // Not declared by mingw's headers and missing before Windows 10 1607: looked up at run time.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel)
    return;
  auto set_description = reinterpret_cast<SetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (!set_description)
    return;
  set_description(GetCurrentThread(), widen(name).c_str());
}

DWORD WINAPI thread_main(LPVOID raw) {
  auto* start = static_cast<ThreadStart*>(raw);
  // set_current_thread_name stores the pointer rather than a copy, so the name must stay valid
  // until the body finishes.
  set_current_thread_name(start->name);
  name_system_thread(start->name);
  run_guarded(start->body);
  return 0;
}

#else
void* thread_main(void* raw) {
  auto* start = static_cast<ThreadStart*>(raw);
  set_current_thread_name(start->name);
  // The kernel keeps 15 bytes of a name; the diagnostic keeps all of it.
  char short_name[16] = {};
  // strncpy copies at most 15 bytes and the zeroed array supplies the terminator, since a longer
  // name would make the system call fail.
  std::strncpy(short_name, start->name, sizeof short_name - 1);
  pthread_setname_np(pthread_self(), short_name);
  run_guarded(start->body);
  return nullptr;
}

std::string system_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}
#endif

}  // namespace

Expected<void> run_on_named_thread(const char* name, std::size_t stack_bytes,
                                   std::function<void()> body) {
  ThreadStart start{name, std::move(body)};
#ifdef _WIN32
  // STACK_SIZE_PARAM_IS_A_RESERVATION makes stack_bytes the reserved stack size rather than the
  // committed one.
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, &start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread)
    return make_error(system_error_text(GetLastError()));
  // If the wait fails, the thread may still be using `start`, which is about to go out of scope,
  // so the process ends instead of returning.
  if (WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0)
    fail_fast("failed to join thread");
  CloseHandle(thread);
#else
  pthread_attr_t attributes;
  if (int rc = pthread_attr_init(&attributes); rc != 0)
    return make_error(system_error_text(rc));
  int rc = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  // A rejected stack size skips thread creation. The attributes are destroyed on both paths, which
  // does not affect a thread already created.
  if (rc == 0)
    rc = pthread_create(&thread, &attributes, thread_main, &start);
  pthread_attr_destroy(&attributes);
  if (rc != 0)
    return make_error(system_error_text(rc));
  if (pthread_join(thread, nullptr) != 0)
    fail_fast("failed to join thread");
#endif
  return {};
}

}  // namespace zorvik
