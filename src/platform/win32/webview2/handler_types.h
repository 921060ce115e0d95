#pragma once

#include "platform/win32/webview2/com_object.h"
#include "platform/win32/webview2/webview2_abi.h"

// The runtime's completion and event handlers, each as a Handler (com_object.h) around a function,
// declared once for the host, the loader and the self-check.
//
//   auto done = EnvironmentCompleted::make([](HRESULT hr, ICoreWebView2Environment* made) { ... });

namespace zorvik::webview2 {

using NavigationCompleted = Handler<ICoreWebView2NavigationCompletedEventHandler,
                                    IID_ICoreWebView2NavigationCompletedEventHandler,
                                    ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>;
using EnvironmentCompleted = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    HRESULT, ICoreWebView2Controller*>;
using ScriptAdded =
    Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using CloseRequested =
    Handler<ICoreWebView2WindowCloseRequestedEventHandler,
            IID_ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>;
using ProcessFailed =
    Handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
            ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
using ScriptExecuted = Handler<ICoreWebView2ExecuteScriptCompletedHandler,
                               IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using ResourceRequested = Handler<ICoreWebView2WebResourceRequestedEventHandler,
                                  IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                  ICoreWebView2WebResourceRequestedEventArgs*>;
using MessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler,
                                IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                ICoreWebView2WebMessageReceivedEventArgs*>;
using NewWindowRequested = Handler<ICoreWebView2NewWindowRequestedEventHandler,
                                   IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NewWindowRequestedEventArgs*>;
using NavigationStarting = Handler<ICoreWebView2NavigationStartingEventHandler,
                                   IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                   ICoreWebView2NavigationStartingEventArgs*>;
using LaunchingExternalUriScheme =
    Handler<ICoreWebView2LaunchingExternalUriSchemeEventHandler,
            IID_ICoreWebView2LaunchingExternalUriSchemeEventHandler, ICoreWebView2*,
            ICoreWebView2LaunchingExternalUriSchemeEventArgs*>;

}  // namespace zorvik::webview2
