/*
 * Detects Wine by whether ntdll exports wine_get_version.
 */
#include "support/windows_wine.h"

#include <windows.h>

namespace stovrane::test {

bool RunsUnderWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

}  // namespace stovrane::test
