#pragma once
// Just enough of the Windows types for the WebView2 declarations to compile on Linux, where the
// slot test reads their vtable layout. x86-64 has one calling convention, so none is named.
#include <cstdint>

#define STDMETHODCALLTYPE
#define STDAPICALLTYPE

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = int;
using BYTE = std::uint8_t;
using INT32 = std::int32_t;
using UINT32 = std::uint32_t;
using INT64 = std::int64_t;
using UINT64 = std::uint64_t;
using LONG = std::int32_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using PCWSTR = const wchar_t*;
struct HWND__;
using HWND = HWND__*;
struct RECT {
  LONG left, top, right, bottom;
};
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using REFIID = const GUID&;

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
