/*
 * Declares IStream as IUnknown with no methods of its own.
 */
#pragma once
#include "windows.h"
struct IStream : IUnknown {};
