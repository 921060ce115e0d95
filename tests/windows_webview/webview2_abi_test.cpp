// Pins every vtable slot the program calls or implements, and every interface identifier, to
// the published WebView2 tables. A dropped or extra declaration shifts every later slot and would
// otherwise still compile.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/webview2/webview2_abi.h"

namespace {

using namespace zorvik::webview2;

// Itanium C++ ABI (g++/clang, also mingw-w64): a pointer to a virtual member function holds
// 1 + the byte offset of its vtable entry.
template <class Member>
long slot_of(Member member) {
  // The copy below reads only the first of the two words this ABI stores in a member-function
  // pointer, the word that holds the slot offset. Where a member pointer has any other size, the
  // build stops here instead of the test reading the wrong bytes.
  static_assert(sizeof(Member) == 2 * sizeof(void*));
  // raw is as wide as a pointer, so exactly the first word is copied. memcpy is used because a
  // member pointer cannot be cast to an integer.
  std::uintptr_t raw = 0;
  std::memcpy(&raw, &member, sizeof raw);
  // An even first word is the address of a non-virtual function, not an offset, so -1 comes back;
  // no expected slot in the table is negative, so such a row fails and its name is printed.
  if ((raw & 1) == 0)
    return -1;
  // On x86-64, ICoreWebView2EnvironmentOptions::get_Language in slot 5 sits 40 bytes into the
  // vtable, so raw is 41 and (41 - 1) / 8 gives 5. Slots count from the start of the whole vtable,
  // so a derived interface's first own method follows its base's last one, as Invoke at 3 follows
  // Release at 2.
  return static_cast<long>((raw - 1) / sizeof(void*));
}

// One row of the slot table: a printable name for the failure message, the published index, and
// the index computed from the declaration.
struct SlotCase {
  const char* name;
  long expected;
  long actual;
};

// The name is stringized as "iface::method". Taking &iface::method means a method absent from the
// declaration fails to compile, while one declared in the wrong place compiles but reports a
// different slot.
#define SLOT(iface, method, slot)                      \
  SlotCase {                                           \
#iface "::" #method, slot, slot_of(&iface::method) \
  }

// Each row is checked on its own with EXPECT_EQ, so one run reports every misplaced method instead
// of stopping at the first.
TEST(WebView2Abi, SlotsMatchThePublishedOrder) {
  // Rows need not be in slot order, and a member reached through a derived name, such as
  // ICoreWebView2_22::reserved_slot_61, still counts from the start of the full vtable. Both the
  // first and the last reserved_slot rows of ICoreWebView2_18 and ICoreWebView2_22 are pinned, so
  // a run of those declarations one entry short or long moves its last row, and every named method
  // after it, off by one.
  const SlotCase cases[] = {
      SLOT(IUnknown, QueryInterface, 0),
      SLOT(IUnknown, AddRef, 1),
      SLOT(IUnknown, Release, 2),
      // implemented by us: every slot
      SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3),
      SLOT(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments, 4),
      SLOT(ICoreWebView2EnvironmentOptions, get_Language, 5),
      SLOT(ICoreWebView2EnvironmentOptions, put_Language, 6),
      SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7),
      SLOT(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8),
      SLOT(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9),
      SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10),
      SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2ExecuteScriptCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, 3),
      SLOT(ICoreWebView2WebResourceRequestedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2WebMessageReceivedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2WindowCloseRequestedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2NewWindowRequestedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2ContainsFullScreenElementChangedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2NotificationReceivedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2LaunchingExternalUriSchemeEventHandler, Invoke, 3),
      // called by us
      SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),
      SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4),
      SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable, 7),
      SLOT(ICoreWebView2Controller, put_IsVisible, 4),
      SLOT(ICoreWebView2Controller, put_Bounds, 6),
      SLOT(ICoreWebView2Controller, SetBoundsAndZoomFactor, 11),
      SLOT(ICoreWebView2Controller, Close, 24),
      SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),
      SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor, 27),
      SLOT(ICoreWebView2Controller, MoveFocus, 12),
      SLOT(ICoreWebView2Controller4, put_BoundsMode, 35),
      SLOT(ICoreWebView2Controller4, put_AllowExternalDrop, 37),
      SLOT(ICoreWebView2, add_ProcessFailed, 25),
      SLOT(ICoreWebView2, Reload, 31),
      SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3),
      SLOT(ICoreWebView2ProcessFailedEventArgs2, get_Reason, 4),
      SLOT(ICoreWebView2ProcessFailedEventArgs2, get_ExitCode, 5),
      SLOT(ICoreWebView2ProcessFailedEventArgs2, get_ProcessDescription, 6),
      SLOT(ICoreWebView2ProcessFailedEventArgs2, get_FrameInfosForFailedProcess, 7),
      SLOT(ICoreWebView2, get_Settings, 3),
      SLOT(ICoreWebView2, get_Source, 4),
      SLOT(ICoreWebView2, Navigate, 5),
      SLOT(ICoreWebView2, NavigateToString, 6),
      SLOT(ICoreWebView2, add_NavigationStarting, 7),
      SLOT(ICoreWebView2, add_NavigationCompleted, 15),
      SLOT(ICoreWebView2, add_FrameNavigationStarting, 17),
      SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke, 3),
      SLOT(ICoreWebView2NavigationCompletedEventHandler, Invoke, 3),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_NavigationId, 9),
      SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess, 3),
      SLOT(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus, 4),
      SLOT(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId, 5),
      SLOT(ICoreWebView2NavigationCompletedEventArgs2, get_HttpStatusCode, 6),
      SLOT(ICoreWebView2, remove_ProcessFailed, 26),
      SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27),
      SLOT(ICoreWebView2, ExecuteScript, 29),
      SLOT(ICoreWebView2, PostWebMessageAsString, 33),
      SLOT(ICoreWebView2, add_WebMessageReceived, 34),
      SLOT(ICoreWebView2, add_NewWindowRequested, 44),
      SLOT(ICoreWebView2, AddHostObjectToScript, 49),
      SLOT(ICoreWebView2, add_WebResourceRequested, 55),
      SLOT(ICoreWebView2, AddWebResourceRequestedFilter, 57),
      SLOT(ICoreWebView2, add_WindowCloseRequested, 59),
      SLOT(ICoreWebView2, remove_WindowCloseRequested, 60),
      SLOT(ICoreWebView2, add_ContainsFullScreenElementChanged, 52),
      SLOT(ICoreWebView2, get_ContainsFullScreenElement, 54),
      SLOT(ICoreWebView2_18, reserved_slot_61, 61),
      SLOT(ICoreWebView2_18, reserved_slot_116, 116),
      SLOT(ICoreWebView2_18, add_LaunchingExternalUriScheme, 117),
      SLOT(ICoreWebView2_18, remove_LaunchingExternalUriScheme, 118),
      SLOT(ICoreWebView2_19, get_MemoryUsageTargetLevel, 119),
      SLOT(ICoreWebView2_19, put_MemoryUsageTargetLevel, 120),
      SLOT(ICoreWebView2_22, reserved_slot_61, 61),
      SLOT(ICoreWebView2_22, reserved_slot_121, 121),
      SLOT(ICoreWebView2_22, reserved_slot_122, 122),
      SLOT(ICoreWebView2_22, AddWebResourceRequestedFilterWithRequestSourceKinds, 123),
      SLOT(ICoreWebView2_22, RemoveWebResourceRequestedFilterWithRequestSourceKinds, 124),
      SLOT(ICoreWebView2_24, reserved_slot_125, 125),
      SLOT(ICoreWebView2_24, add_NotificationReceived, 126),
      SLOT(ICoreWebView2_24, remove_NotificationReceived, 127),
      SLOT(ICoreWebView2Settings, put_IsScriptEnabled, 4),
      SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled, 10),
      SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12),
      SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14),
      SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled, 18),
      SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled, 20),
      SLOT(ICoreWebView2Settings2, put_UserAgent, 22),
      SLOT(ICoreWebView2Settings3, put_AreBrowserAcceleratorKeysEnabled, 24),
      SLOT(ICoreWebView2Settings4, put_IsGeneralAutofillEnabled, 28),
      SLOT(ICoreWebView2Settings5, put_IsPinchZoomEnabled, 30),
      SLOT(ICoreWebView2Settings6, put_IsSwipeNavigationEnabled, 32),
      SLOT(ICoreWebView2Settings7, put_HiddenPdfToolbarItems, 34),
      SLOT(ICoreWebView2Settings8, put_IsReputationCheckingRequired, 36),
      SLOT(ICoreWebView2Settings9, put_IsNonClientRegionSupportEnabled, 38),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral, 6),
      SLOT(ICoreWebView2WebResourceRequest, get_Uri, 3),
      SLOT(ICoreWebView2WebResourceRequest, get_Method, 5),
      SLOT(ICoreWebView2WebResourceRequest, get_Content, 7),
      SLOT(ICoreWebView2WebResourceRequest, get_Headers, 9),
      SLOT(ICoreWebView2HttpRequestHeaders, GetIterator, 8),
      SLOT(ICoreWebView2HttpHeadersCollectionIterator, GetCurrentHeader, 3),
      SLOT(ICoreWebView2HttpHeadersCollectionIterator, get_HasCurrentHeader, 4),
      SLOT(ICoreWebView2HttpHeadersCollectionIterator, MoveNext, 5),
      SLOT(ICoreWebView2WebResourceResponse, put_ReasonPhrase, 9),
      SLOT(ICoreWebView2Deferral, Complete, 3),
      SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source, 3),
      SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Handled, 7),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures, 10),
      SLOT(ICoreWebView2WindowFeatures, get_HasPosition, 3),
      SLOT(ICoreWebView2WindowFeatures, get_HasSize, 4),
      SLOT(ICoreWebView2WindowFeatures, get_Left, 5),
      SLOT(ICoreWebView2WindowFeatures, get_Top, 6),
      SLOT(ICoreWebView2WindowFeatures, get_Height, 7),
      SLOT(ICoreWebView2WindowFeatures, get_Width, 8),
      SLOT(ICoreWebView2WindowFeatures, get_ShouldDisplayMenuBar, 9),
      SLOT(ICoreWebView2WindowFeatures, get_ShouldDisplayStatus, 10),
      SLOT(ICoreWebView2WindowFeatures, get_ShouldDisplayToolbar, 11),
      SLOT(ICoreWebView2WindowFeatures, get_ShouldDisplayScrollBars, 12),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_NewWindow, 4),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral, 9),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated, 4),
      SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated, 8),
      SLOT(ICoreWebView2LaunchingExternalUriSchemeEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2LaunchingExternalUriSchemeEventArgs, get_IsUserInitiated, 5),
      SLOT(ICoreWebView2LaunchingExternalUriSchemeEventArgs, put_Cancel, 7),
  };
  // A failure prints the actual and expected slot, followed by the row's name, for example
  // ICoreWebView2::Reload.
  for (const SlotCase& c : cases)
    EXPECT_EQ(c.actual, c.expected) << c.name;
}

// Writes a GUID the way the published identifiers are written: upper-case hex, no braces, groups
// 8-4-4-4-12. Data4 is split after its second byte, so for 2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5,
// Data1 is 0x2FDE08A8, Data2 is 0x1E9A, Data3 is 0x4766, and Data4 holds 8C 05, then 95 A9 CE B9
// D1 C5.
std::string guid_text(const GUID& g) {
  // The text is 36 characters plus the terminator, 37 bytes, so 40 leaves room; snprintf would
  // truncate rather than overrun.
  char text[40];
  // Data1 is cast because %08X expects unsigned int, and the 16-bit and 8-bit fields are promoted
  // by the variadic call. The field widths keep leading zeros, as in 0F99A40C.
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  // The buffer is copied into the returned std::string before it goes out of scope.
  return text;
}

// Comparing formatted text rather than GUID bytes prints both identifiers in their published form
// on failure.
TEST(WebView2Abi, InterfaceIdentifiersMatchThePublishedOnes) {
  // Each case pairs a copy of the declared IID constant with the text it must equal.
  struct Case {
    const char* name;
    const char* published;
    GUID declared;
  };
// Pastes IID_ onto the interface name, so every listed interface needs a constant named
// IID_<interface>. The #undef after the table keeps the macro from reaching later code.
#define IID_CASE(iface, text) \
  Case {                      \
#iface, text, IID_##iface \
  }
  // Order does not matter, since each case is compared alone. A wrong identifier compiles like a
  // right one, so this comparison is what detects it.
  const Case cases[] = {
      IID_CASE(ICoreWebView2EnvironmentOptions, "2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5"),
      IID_CASE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
               "4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D"),
      IID_CASE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
               "6C4819F3-C9B7-4260-8127-C9F5BDE7F68C"),
      IID_CASE(ICoreWebView2ExecuteScriptCompletedHandler, "49511172-CC67-4BCA-9923-137112F4C4CC"),
      IID_CASE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
               "B99369F3-9B11-47B5-BC6F-8E7895FCEA17"),
      IID_CASE(ICoreWebView2WebResourceRequestedEventHandler,
               "AB00B74C-15F1-4646-80E8-E76341D25D71"),
      IID_CASE(ICoreWebView2WebMessageReceivedEventHandler, "57213F19-00E6-49FA-8E07-898EA01ECBD2"),
      IID_CASE(ICoreWebView2WindowCloseRequestedEventHandler,
               "5C19E9E0-092F-486B-AFFA-CA8231913039"),
      IID_CASE(ICoreWebView2NewWindowRequestedEventHandler, "D4C185FE-C81C-4989-97AF-2D3FA7AB5651"),
      IID_CASE(ICoreWebView2NavigationStartingEventHandler, "9ADBE429-F36D-432B-9DDC-F8881FBD76E3"),
      IID_CASE(ICoreWebView2NavigationCompletedEventHandler,
               "D33A35BF-1C49-4F98-93AB-006E0533FE1C"),
      IID_CASE(ICoreWebView2NavigationStartingEventArgs, "5B495469-E119-438A-9B18-7604F25F2E49"),
      IID_CASE(ICoreWebView2NavigationCompletedEventArgs, "30D68B7D-20D9-4752-A9CA-EC8448FBB5C1"),
      IID_CASE(ICoreWebView2NavigationCompletedEventArgs2, "FDF8B738-EE1E-4DB2-A329-8D7D7B74D792"),
      IID_CASE(ICoreWebView2Environment, "B96D755E-0319-4E92-A296-23436F46A1FC"),
      IID_CASE(ICoreWebView2Controller, "4D00C0D1-9434-4EB6-8078-8697A560334F"),
      IID_CASE(ICoreWebView2Controller2, "C979903E-D4CA-4228-92EB-47EE3FA96EAB"),
      IID_CASE(ICoreWebView2Controller4, "97D418D5-A426-4E49-A151-E1A10F327D9E"),
      IID_CASE(ICoreWebView2ProcessFailedEventHandler, "79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1"),
      IID_CASE(ICoreWebView2ProcessFailedEventArgs, "8155A9A4-1474-4A86-8CAE-151B0FA6B8CA"),
      IID_CASE(ICoreWebView2ProcessFailedEventArgs2, "4DAB9422-46FA-4C3E-A5D2-41D2071D3680"),
      IID_CASE(ICoreWebView2, "76ECEACB-0462-4D94-AC83-423A6793775E"),
      IID_CASE(ICoreWebView2_18, "7A626017-28BE-49B2-B865-3BA2B3522D90"),
      IID_CASE(ICoreWebView2LaunchingExternalUriSchemeEventHandler,
               "74F712E0-8165-43A9-A13F-0CCE597E75DF"),
      IID_CASE(ICoreWebView2LaunchingExternalUriSchemeEventArgs,
               "07D1A6C3-7175-4BA1-9306-E593CA07E46C"),
      IID_CASE(ICoreWebView2_19, "6921F954-79B0-437F-A997-C85811897C68"),
      IID_CASE(ICoreWebView2_22, "DB75DFC7-A857-4632-A398-6969DDE26C0A"),
      IID_CASE(ICoreWebView2_24, "39A7AD55-4287-5CC1-88A1-C6F458593824"),
      IID_CASE(ICoreWebView2ContainsFullScreenElementChangedEventHandler,
               "E45D98B1-AFEF-45BE-8BAF-6C7728867F73"),
      IID_CASE(ICoreWebView2NotificationReceivedEventHandler,
               "89C5D598-8788-423B-BE97-E6E01C0F9EE3"),
      IID_CASE(ICoreWebView2Settings, "E562E4F0-D7FA-43AC-8D71-C05150499F00"),
      IID_CASE(ICoreWebView2Settings2, "EE9A0F68-F46C-4E32-AC23-EF8CAC224D2A"),
      IID_CASE(ICoreWebView2Settings3, "FDB5AB74-AF33-4854-84F0-0A631DEB5EBA"),
      IID_CASE(ICoreWebView2Settings4, "CB56846C-4168-4D53-B04F-03B6D6796FF2"),
      IID_CASE(ICoreWebView2Settings5, "183E7052-1D03-43A0-AB99-98E043B66B39"),
      IID_CASE(ICoreWebView2Settings6, "11CB3ACD-9BC8-43B8-83BF-F40753714F87"),
      IID_CASE(ICoreWebView2Settings9, "0528A73B-E92D-49F4-927A-E547DDDAA37D"),
      IID_CASE(ICoreWebView2WebResourceRequestedEventArgs, "453E667F-12C7-49D4-BE6D-DDBE7956F57A"),
      IID_CASE(ICoreWebView2WebResourceRequest, "97055CD4-512C-4264-8B5F-E3F446CEA6A5"),
      IID_CASE(ICoreWebView2HttpRequestHeaders, "E86CAC0E-5523-465C-B536-8FB9FC8C8C60"),
      IID_CASE(ICoreWebView2HttpHeadersCollectionIterator, "0702FC30-F43B-47BB-AB52-A42CB552AD9F"),
      IID_CASE(ICoreWebView2WebResourceResponse, "AAFCC94F-FA27-48FD-97DF-830EF75AAEC9"),
      IID_CASE(ICoreWebView2Deferral, "C10E7F7B-B585-46F0-A623-8BEFBF3E4EE0"),
      IID_CASE(ICoreWebView2WebMessageReceivedEventArgs, "0F99A40C-E962-4207-9E92-E3D542EFF849"),
      IID_CASE(ICoreWebView2NewWindowRequestedEventArgs, "34ACB11C-FC37-4418-9132-F9C21D1EAFB9"),
      IID_CASE(ICoreWebView2WindowFeatures, "5EAF559F-B46E-4397-8860-E422F287FF1E"),
  };
#undef IID_CASE
  // The string comparison is exact, including letter case, which is why guid_text formats with %X
  // to match the upper-case literals.
  for (const Case& c : cases)
    EXPECT_EQ(guid_text(c.declared), c.published) << c.name;
}

// These types cross the interface by value or inside structures, where a different width would
// shift every argument or field after them.
TEST(WebView2Abi, ValueTypesHaveTheirAbiWidths) {
  // RECT is four 32-bit LONGs, 16 bytes with no padding.
  EXPECT_EQ(sizeof(RECT), 16u);
  // Passed by value in one register, alpha in the lowest byte.
  EXPECT_EQ(sizeof(WebView2Color), 4u);
  // Checking both ends of a 4-byte type leaves only bytes 1 and 2 for any other members, so a
  // reordered declaration fails here.
  EXPECT_EQ(offsetof(WebView2Color, A), 0u);
  EXPECT_EQ(offsetof(WebView2Color, B), 3u);
  // Eight bytes: the single int64 value declared in eventtoken.h.
  EXPECT_EQ(sizeof(EventRegistrationToken), 8u);
  // Both types must be 4 bytes wide; an underlying type of any other width fails here.
  EXPECT_EQ(sizeof(WebResourceContext), 4u);
  EXPECT_EQ(sizeof(WebResourceSourceKinds), 4u);
  // All 32 bits set, so the constant covers every bit a 4-byte WebResourceSourceKinds can hold.
  EXPECT_EQ(kWebResourceSourceKindsAll, 0xFFFFFFFFu);
  // COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL: a 32-bit enum, NORMAL 0 and LOW 1.
  EXPECT_EQ(sizeof(MemoryUsageTargetLevel), 4u);
  EXPECT_EQ(kMemoryUsageTargetNormal, 0);
  EXPECT_EQ(kMemoryUsageTargetLow, 1);
}

}  // namespace
