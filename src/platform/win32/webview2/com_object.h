#pragma once

#include <windows.h>

#include <functional>
#include <utility>

#include "common/system/exception_guard.h"

namespace zorvik::webview2 {

inline constexpr GUID kIidUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Owns one reference to a COM object.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already holds.
  static ComRef adopt(T* raw) {
    ComRef r;
    r.ptr_ = raw;
    return r;
  }
  // Adds a reference of its own (for borrowed pointers).
  static ComRef retain(T* raw) {
    if (raw)
      raw->AddRef();
    return adopt(raw);
  }
  ComRef(const ComRef& other) : ptr_(other.ptr_) {
    if (ptr_)
      ptr_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~ComRef() { reset(); }

  void reset() {
    if (T* p = std::exchange(ptr_, nullptr))
      p->Release();
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // For out-parameters: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &ptr_;
  }

  template <class U>
  HRESULT query(const GUID& iid, ComRef<U>& out) const {
    if (!ptr_)
      return E_POINTER;
    return ptr_->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
  }

 private:
  T* ptr_ = nullptr;
};

// Runs the body of a COM method we implement: the caller is the system or the runtime, in its own
// frames, so an escaping exception ends through fail-fast at `where` (the method). Every method
// of every interface we implement runs its body through this.
template <class Body>
decltype(auto) com_entry(Body&& body, SourcePosition where = SourcePosition::current()) {
  return run_guarded(std::forward<Body>(body), where);
}

// Reference counting and QueryInterface for an object implementing one interface.
template <class Interface, const GUID& Iid>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr)
      return E_POINTER;
    if (IsEqualGUID(riid, kIidUnknown) || IsEqualGUID(riid, Iid)) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0)
      delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  LONG refs_ = 1;
};

// A completion or event handler whose Invoke runs a function. Created with one reference.
template <class Interface_, const GUID& Iid, class... Args>
class Handler final : public ComObject<Interface_, Iid> {
 public:
  using Interface = Interface_;
  using Function = std::function<HRESULT(Args...)>;
  static ComRef<Interface> make(Function fn) {
    return ComRef<Interface>::adopt(new Handler(std::move(fn)));
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    return com_entry([&] { return fn_(args...); });
  }

 private:
  explicit Handler(Function fn) : fn_(std::move(fn)) {}
  Function fn_;
};

}  // namespace zorvik::webview2
