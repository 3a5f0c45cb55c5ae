// Text conversions of the Win32 host. Windows speaks UTF-16 and writes CR LF line ends; vtq
// works in UTF-8 with "\n". Pure functions, so that they are tested on their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dos/ascii.h"

namespace vtq::win32 {

static_assert(sizeof(wchar_t) == 2, "the Win32 host expects UTF-16 wchar_t");

// UTF-16 to UTF-8. A lone surrogate (Windows names may hold one) is encoded like any other code
// point, so that every name converts back to the same UTF-16 and can be opened again.
std::string toUtf8(std::wstring_view text);

// UTF-8 to UTF-16, the exact inverse of toUtf8. A byte that starts no valid sequence becomes
// U+FFFD.
std::wstring toUtf16(std::string_view text);

// The length of the longest prefix of `text` that ends on a whole UTF-8 sequence: an unfinished
// sequence at the end is held back until the rest of it is written.
std::size_t completeUtf8Prefix(std::string_view text);

// `text` with every "\n" written as "\r\n", as DOS ended its lines.
std::string withCrLf(std::string_view text);

}  // namespace vtq::win32
