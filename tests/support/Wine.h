// Windows only: what tells a test that it runs under Wine, which does not do everything
// Windows does.
#pragma once

#include <windows.h>

namespace replivo::testing {

// Wine's ntdll exports its version; Windows's does not.
inline bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace replivo::testing
