// What both stand-in runtimes share: text conversions, the record file, and COM objects whose
// vtables are laid out by slot number from the published tables, independently of the program's
// own declarations, so that a shifted declaration shows up as a wrong or unexpected call.
//   ZORVIK_STANDIN_RECORD    record file, appended to: one line per event, fields separated by
//                            tabs, with \t, \n, \r and \\ escaped
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace standin {
// ---- text ----

inline std::string narrow(const wchar_t* text) {
  // A null pointer becomes "<null>" so that recorded lines still show it.
  if (text == nullptr)
    return "<null>";
  // With length -1 the terminator is counted in n, so the resize below drops it.
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0)
    return "<invalid>";
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

inline std::wstring widen(const std::string& text) {
  // Returns early because a zero-length input makes MultiByteToWideChar fail rather than return 0
  // characters.
  if (text.empty())
    return {};
  // The explicit length counts no terminator, so no trim is needed afterwards.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The string is allocated with CoTaskMemAlloc, so the receiver frees it with CoTaskMemFree, as it
// does for strings the runtime returns.
inline LPWSTR co_string(const std::string& text) {
  std::wstring wide = widen(text);
  auto* out = static_cast<wchar_t*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  return out;
}

// After escaping, a field holds no tab or line break, so tabs and newlines can separate fields and
// lines in the record. For example, a tab becomes the two characters \t.
inline std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

inline std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char n = text[++i];
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += text[i];
    }
  }
  return out;
}

inline std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = line.find(sep, start);
    // Empty fields are kept: "a\t\tb" gives three fields and "" gives one empty field. At the end,
    // npos - start makes substr take the rest.
    out.push_back(line.substr(start, at - start));
    if (at == std::string::npos)
      return out;
    start = at + 1;
  }
}

inline std::string hex(unsigned long value) {
  char text[16];
  // Always eight uppercase hex digits after 0x, e.g. 255 gives "0x000000FF".
  std::snprintf(text, sizeof text, "0x%08lX", value);
  return text;
}

inline std::string env(const char* name) {
  char buffer[4096];
  // An unset variable returns 0. A value too long for the buffer returns the size it needs, which
  // is at least sizeof buffer. Both cases give an empty string.
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

inline void record(std::initializer_list<std::string> fields) {
  // The mutex serializes writers on all threads. The file is opened once, on the first call, so if
  // the variable is unset at that moment nothing is recorded for the rest of the process.
  static std::mutex lock;
  std::lock_guard<std::mutex> held(lock);
  static FILE* out = [] {
    std::string path = env("ZORVIK_STANDIN_RECORD");
    // Binary append mode leaves \n untranslated and adds to records from earlier runs.
    return path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
  }();
  if (out == nullptr)
    return;
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty())
      line += '\t';
    line += escape(field);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
  // Each line is flushed at once so the record survives if the process ends abruptly.
  std::fflush(out);
}

// The runtime's version folder: where this DLL sits, less EBWebView\<arch>\<file name>.
inline std::string runtime_folder() {
  HMODULE self = nullptr;
  // Looking up by the address of this function gives the module holding this code rather than the
  // executable. UNCHANGED_REFCOUNT means no FreeLibrary is owed.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&runtime_folder), &self);
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(self, path, MAX_PATH);
  std::string folder = narrow(path);
  // Three cuts at the last backslash, e.g.
  // C:\R\143.0.3650.58\EBWebView\x64\EmbeddedBrowserWebView.dll becomes C:\R\143.0.3650.58.
  for (int i = 0; i < 3; ++i)
    folder = folder.substr(0, folder.find_last_of('\\'));
  return folder;
}

// ---- calling the program's objects by slot ----

template <class R = HRESULT, class... Args>
R call_slot(void* object, int slot, Args... args) {
  using Fn = R(STDMETHODCALLTYPE*)(void*, Args...);
  // The object's first word points to its vtable. The slot's function is called with the object
  // passed explicitly as its first argument.
  return reinterpret_cast<Fn>((*static_cast<void***>(object))[slot])(object, args...);
}
inline void add_ref(void* object) {
  // Slots 1 and 2 are AddRef and Release in every COM vtable.
  call_slot<ULONG>(object, 1);
}
inline void release(void* object) {
  call_slot<ULONG>(object, 2);
}

// ---- fake objects with vtables built by slot number ----

struct Fake {
  // vtable must stay the first member, so that a Fake* can be handed out as an interface pointer.
  // refs starts at 1, the creator's reference.
  void** vtable;
  LONG refs = 1;
  const char* name;
  std::vector<GUID> iids;
  void (*destroy)(Fake*) = nullptr;
};

inline HRESULT STDMETHODCALLTYPE fake_query(Fake* self, REFIID riid, void** ppv) {
  static const GUID unknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  if (IsEqualGUID(riid, unknown)) {
    *ppv = self;
    ++self->refs;
    return S_OK;
  }
  // Each match hands back the same object with its count raised. A miss is recorded with the
  // requested IID and returns E_NOINTERFACE with *ppv cleared.
  for (const GUID& iid : self->iids)
    if (IsEqualGUID(riid, iid)) {
      *ppv = self;
      ++self->refs;
      return S_OK;
    }
  wchar_t text[64];
  StringFromGUID2(riid, text, 64);
  record({"query-miss", self->name, narrow(text)});
  *ppv = nullptr;
  return E_NOINTERFACE;
}
inline ULONG STDMETHODCALLTYPE fake_add_ref(Fake* self) {
  return static_cast<ULONG>(++self->refs);
}
inline ULONG STDMETHODCALLTYPE fake_release(Fake* self) {
  LONG left = --self->refs;
  // Deletion is left to destroy, which make_fake sets to delete the concrete type.
  if (left == 0 && self->destroy)
    self->destroy(self);
  return static_cast<ULONG>(left);
}

// Each slot number gets its own instantiation, so the record names which slot was called. Only the
// object argument is declared; the call's other arguments are never read.
template <int Slot>
inline HRESULT STDMETHODCALLTYPE unexpected(Fake* self) {
  record({"unexpected-call", self->name, std::to_string(Slot)});
  return E_NOTIMPL;
}

template <size_t... I>
std::vector<void*> unexpected_table(std::index_sequence<I...>) {
  // Instantiated for slots 0 to 127, giving one recording function per slot.
  return {reinterpret_cast<void*>(&unexpected<static_cast<int>(I)>)...};
}

// A vtable of `count` slots, every slot recording an unexpected call until set.
struct VTable {
  std::vector<void*> slots;
  explicit VTable(size_t count) : slots(unexpected_table(std::make_index_sequence<128>())) {
    slots.resize(count);
    // Slots 0 to 2 hold QueryInterface, AddRef and Release, the order every COM interface begins
    // with.
    slots[0] = reinterpret_cast<void*>(&fake_query);
    slots[1] = reinterpret_cast<void*>(&fake_add_ref);
    slots[2] = reinterpret_cast<void*>(&fake_release);
  }
  template <class F>
  VTable& set(int slot, F fn) {
    slots[static_cast<size_t>(slot)] = reinterpret_cast<void*>(fn);
    return *this;
  }
};

constexpr GUID kIidEnvironment = {
    0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
constexpr GUID kIidController = {
    0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
constexpr GUID kIidController2 = {
    0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}};
constexpr GUID kIidWebView = {
    0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
constexpr GUID kIidWebView19 = {
    0x6921F954, 0x79B0, 0x437F, {0xA9, 0x97, 0xC8, 0x58, 0x11, 0x89, 0x7C, 0x68}};
constexpr GUID kIidWebView22 = {
    0xDB75DFC7, 0xA857, 0x4632, {0xA3, 0x98, 0x69, 0x69, 0xDD, 0xE2, 0x6C, 0x0A}};
constexpr GUID kIidWebView23 = {
    0x508F0DB5, 0x90C4, 0x5872, {0x90, 0xA7, 0x26, 0x7A, 0x91, 0x37, 0x75, 0x02}};
constexpr GUID kIidWebView24 = {
    0x39A7AD55, 0x4287, 0x5CC1, {0x88, 0xA1, 0xC6, 0xF4, 0x58, 0x59, 0x38, 0x24}};
constexpr GUID kIidSettings[] = {
    {0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}},
    {0xEE9A0F68, 0xF46C, 0x4E32, {0xAC, 0x23, 0xEF, 0x8C, 0xAC, 0x22, 0x4D, 0x2A}},
    {0xFDB5AB74, 0xAF33, 0x4854, {0x84, 0xF0, 0x0A, 0x63, 0x1D, 0xEB, 0x5E, 0xBA}},
    {0xCB56846C, 0x4168, 0x4D53, {0xB0, 0x4F, 0x03, 0xB6, 0xD6, 0x79, 0x6F, 0xF2}},
    {0x183E7052, 0x1D03, 0x43A0, {0xAB, 0x99, 0x98, 0xE0, 0x43, 0xB6, 0x6B, 0x39}},
    {0x11CB3ACD, 0x9BC8, 0x43B8, {0x83, 0xBF, 0xF4, 0x07, 0x53, 0x71, 0x4F, 0x87}},
    {0x488DC902, 0x35EF, 0x42D2, {0xBC, 0x7D, 0x94, 0xB6, 0x5C, 0x4B, 0xC4, 0x9C}},
    {0x9E6B0E8F, 0x86AD, 0x4E81, {0x81, 0x47, 0xA9, 0xB5, 0xED, 0xB6, 0x86, 0x50}},
    {0x0528A73B, 0xE92D, 0x49F4, {0x92, 0x7A, 0xE5, 0x47, 0xDD, 0xDA, 0xA3, 0x7D}},
};
constexpr GUID kIidController3 = {
    0xF9614724, 0x5D2B, 0x41DC, {0xAE, 0xF7, 0x73, 0xD6, 0x2B, 0x51, 0x54, 0x3B}};
constexpr GUID kIidController4 = {
    0x97D418D5, 0xA426, 0x4E49, {0xA1, 0x51, 0xE1, 0xA1, 0x0F, 0x32, 0x7D, 0x9E}};
constexpr GUID kIidProcessFailedArgs = {
    0x8155A9A4, 0x1474, 0x4A86, {0x8C, 0xAE, 0x15, 0x1B, 0x0F, 0xA6, 0xB8, 0xCA}};
constexpr GUID kIidProcessFailedArgs2 = {
    0x4DAB9422, 0x46FA, 0x4C3E, {0xA5, 0xD2, 0x41, 0xD2, 0x07, 0x1D, 0x36, 0x80}};

constexpr GUID kIidArgs = {
    0x453E667F, 0x12C7, 0x49D4, {0xBE, 0x6D, 0xDD, 0xBE, 0x79, 0x56, 0xF5, 0x7A}};
constexpr GUID kIidRequest = {
    0x97055CD4, 0x512C, 0x4264, {0x8B, 0x5F, 0xE3, 0xF4, 0x46, 0xCE, 0xA6, 0xA5}};
constexpr GUID kIidRequestHeaders = {
    0xE86CAC0E, 0x5523, 0x465C, {0xB5, 0x36, 0x8F, 0xB9, 0xFC, 0x8C, 0x8C, 0x60}};
constexpr GUID kIidIterator = {
    0x0702FC30, 0xF43B, 0x47BB, {0xAB, 0x52, 0xA4, 0x2C, 0xB5, 0x52, 0xAD, 0x9F}};
constexpr GUID kIidResponse = {
    0xAAFCC94F, 0xFA27, 0x48FD, {0x97, 0xDF, 0x83, 0x0E, 0xF7, 0x5A, 0xAE, 0xC9}};
constexpr GUID kIidDeferral = {
    0xC10E7F7B, 0xB585, 0x46F0, {0xA6, 0x23, 0x8B, 0xEF, 0xBF, 0x3E, 0x4E, 0xE0}};
constexpr GUID kIidMessageArgs = {
    0x0F99A40C, 0xE962, 0x4207, {0x9E, 0x92, 0xE3, 0xD5, 0x42, 0xEF, 0xF8, 0x49}};
constexpr GUID kIidOptions2 = {
    0xFF85C98A, 0x1BA7, 0x4A6B, {0x90, 0xC8, 0x2B, 0x75, 0x2C, 0x89, 0xE9, 0xE2}};
constexpr GUID kIidNewWindowArgs = {
    0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};
constexpr GUID kIidFeatures = {
    0x5EAF559F, 0xB46E, 0x4397, {0x88, 0x60, 0xE4, 0x22, 0xF2, 0x87, 0xFF, 0x1E}};
constexpr GUID kIidDropTarget = {0x00000122, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

template <class T>
T* make_fake(const VTable& table, const char* name, std::vector<GUID> iids) {
  T* object = new T();
  object->vtable = const_cast<void**>(table.slots.data());
  object->name = name;
  object->iids = std::move(iids);
  // A lambda with no captures converts to the plain function pointer that destroy holds.
  object->destroy = [](Fake* self) { delete static_cast<T*>(self); };
  return object;
}

// Slots that read or write one member of an object: member_get<&Object::member> and so on.
template <class>
struct MemberOf;
template <class Object, class Value>
struct MemberOf<Value Object::*> {
  using object = Object;
  using value = Value;
};
// For example, member_get<&Obj::flag> becomes a getter slot taking (Obj*, decltype(flag)*).
template <auto Member>
HRESULT STDMETHODCALLTYPE member_get(typename MemberOf<decltype(Member)>::object* self,
                                     typename MemberOf<decltype(Member)>::value* out) {
  *out = self->*Member;
  return S_OK;
}
template <auto Member>
HRESULT STDMETHODCALLTYPE member_put(typename MemberOf<decltype(Member)>::object* self,
                                     typename MemberOf<decltype(Member)>::value value) {
  self->*Member = value;
  return S_OK;
}
// The same for a text member, handed over as the runtime's strings are.
template <auto Member>
HRESULT STDMETHODCALLTYPE text_get(typename MemberOf<decltype(Member)>::object* self, LPWSTR* out) {
  *out = co_string(self->*Member);
  return S_OK;
}
template <auto Member>
HRESULT STDMETHODCALLTYPE text_put(typename MemberOf<decltype(Member)>::object* self,
                                   LPCWSTR value) {
  // The member stores the UTF-8 form; a null argument is stored as "<null>".
  self->*Member = narrow(value);
  return S_OK;
}

// ---- headers ----

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HeaderIterator : Fake {
  HeaderList list;
  size_t at = 0;
};
inline HRESULT STDMETHODCALLTYPE iterator_current(HeaderIterator* self, LPWSTR* name,
                                                  LPWSTR* value) {
  // Past the end the call fails with E_INVALIDARG and leaves both outputs untouched.
  if (self->at >= self->list.size())
    return E_INVALIDARG;
  *name = co_string(self->list[self->at].first);
  *value = co_string(self->list[self->at].second);
  return S_OK;
}
inline HRESULT STDMETHODCALLTYPE iterator_has(HeaderIterator* self, BOOL* has) {
  *has = self->at < self->list.size();
  return S_OK;
}
inline HRESULT STDMETHODCALLTYPE iterator_next(HeaderIterator* self, BOOL* has) {
  // Advances at most to the end, then reports whether a current item remains. With two headers:
  // has gives true, the first next gives true, the second gives false.
  if (self->at < self->list.size())
    ++self->at;
  *has = self->at < self->list.size();
  return S_OK;
}
// An ICoreWebView2HttpHeadersCollectionIterator over a copy of `list`.
inline HeaderIterator* make_header_iterator(HeaderList list) {
  // One static table is shared by every iterator: slots 3 to 5 follow the three IUnknown slots.
  static VTable table =
      VTable(6).set(3, iterator_current).set(4, iterator_has).set(5, iterator_next);
  auto* it = make_fake<HeaderIterator>(table, "ICoreWebView2HttpHeadersCollectionIterator",
                                       {kIidIterator});
  it->list = std::move(list);
  return it;
}

// ---- the runtime's thread ----

// A message-only window whose thread runs the functions posted to it: the runtime's objects
// belong to the thread that made the environment.
inline constexpr UINT kTaskMessage = WM_APP + 0x57;

inline LRESULT CALLBACK task_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kTaskMessage) {
    // lp carries the heap std::function made by post_task. The unique_ptr frees it after the task
    // runs, even if the task throws.
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lp));
    (*task)();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

inline HWND make_task_window(const wchar_t* class_name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = task_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name;
  RegisterClassExW(&wc);
  // HWND_MESSAGE makes the window message-only. Posted tasks run on the thread that calls this,
  // and only while that thread pumps messages.
  return CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                         nullptr);
}

// Any thread may post; a task that cannot be posted (the window is gone) is dropped.
inline void post_task(HWND window, std::function<void()> task) {
  auto* held = new std::function<void()>(std::move(task));
  // After a successful post, the window's handler owns the function. Otherwise it is freed here
  // and the task never runs.
  if (!window || !PostMessageW(window, kTaskMessage, 0, reinterpret_cast<LPARAM>(held)))
    delete held;
}

}  // namespace standin
