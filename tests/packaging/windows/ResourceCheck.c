// Linked with replivo.exe's resources and run under Wine: prints, one "name=value" line
// each, what Windows itself reads from them, through the calls Explorer and the loader
// use. windows-resources-test.sh compares the lines with what they must say.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void PrintVersion(void) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(NULL, path, MAX_PATH);
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &unused);
  void* data = size ? malloc(size) : NULL;
  if (!data || !GetFileVersionInfoW(path, 0, size, data)) {
    printf("version-information=none\n");
    return;
  }
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  if (VerQueryValueW(data, L"\\", (void**)&fixed, &length) && length >= sizeof *fixed) {
    printf("file-version-numbers=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
           HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    printf("product-version-numbers=%u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
           LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
    printf("file-type=%s\n", fixed->dwFileType == VFT_APP ? "application" : "other");
  }
  // Explorer finds the texts through the language and code page that Translation names.
  struct LanguageAndCodePage {
    WORD language, codePage;
  }* translation = NULL;
  if (!VerQueryValueW(data, L"\\VarFileInfo\\Translation", (void**)&translation, &length) || length < 4) {
    printf("translation=none\n");
    return;
  }
  static const wchar_t* const names[] = {L"ProductName", L"FileDescription", L"FileVersion", L"ProductVersion",
                                         L"OriginalFilename", L"CompanyName", L"LegalCopyright"};
  for (size_t i = 0; i < sizeof names / sizeof *names; ++i) {
    wchar_t key[128];
    swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage, names[i]);
    wchar_t* value = NULL;
    if (VerQueryValueW(data, key, (void**)&value, &length) && length > 0) {
      printf("%ls=%ls\n", names[i], value);
    } else {
      printf("%ls=(missing)\n", names[i]);
    }
  }
}

static void PrintManifestSettings(void) {
  // DPI awareness as the process got it from the manifest, before any call could set it.
  // (Wine grants per-monitor awareness for per-monitor v2.)
  const DPI_AWARENESS_CONTEXT context = GetThreadDpiAwarenessContext();
  printf("dpi-awareness=%s\n",
         AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ? "per-monitor-v2"
         : AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE) ? "per-monitor"
         : AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_SYSTEM_AWARE)      ? "system"
                                                                                            : "unaware");
  // The settings as the system's manifest reader found them, each in its own namespace:
  // a setting in the wrong one is ignored by Windows.
  static const struct {
    const wchar_t* space;
    const wchar_t* name;
  } settings[] = {
      {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"},
      {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"},
      {L"http://schemas.microsoft.com/SMI/2019/WindowsSettings", L"activeCodePage"},
  };
  for (size_t i = 0; i < sizeof settings / sizeof *settings; ++i) {
    wchar_t value[256];
    SIZE_T written = 0;
    if (QueryActCtxSettingsW(0, NULL, settings[i].space, settings[i].name, value, 256, &written)) {
      printf("%ls=%ls\n", settings[i].name, value);
    } else {
      printf("%ls=(missing)\n", settings[i].name);
    }
  }

  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel;
  memset(&runLevel, 0, sizeof runLevel);
  // No handle and no flags: the process's own activation context, made from its manifest.
  if (QueryActCtxW(0, NULL, NULL, RunlevelInformationInActivationContext, &runLevel, sizeof runLevel, NULL)) {
    printf("run-level=%s\n", runLevel.RunLevel == ACTCTX_RUN_LEVEL_AS_INVOKER         ? "asInvoker"
                             : runLevel.RunLevel == ACTCTX_RUN_LEVEL_UNSPECIFIED      ? "unspecified"
                                                                                      : "elevated");
  } else {
    printf("run-level=(unknown)\n");
  }

  // The systems the program declares it was made for, by their GUIDs. The layout is that
  // of Windows 10 and Wine; MinGW's header still has the shorter one of Windows 7.
  struct {
    DWORD count;
    struct {
      GUID id;
      DWORD type;  // 1: an operating system
      ULONGLONG maxVersionTested;
    } elements[16];
  } compatibility;
  memset(&compatibility, 0, sizeof compatibility);
  if (QueryActCtxW(0, NULL, NULL, CompatibilityInformationInActivationContext, &compatibility, sizeof compatibility,
                   NULL)) {
    for (DWORD i = 0; i < compatibility.count && i < 16; ++i) {
      if (compatibility.elements[i].type != 1) continue;
      const GUID* id = &compatibility.elements[i].id;
      printf("supportedOS={%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}\n", id->Data1, id->Data2, id->Data3,
             id->Data4[0], id->Data4[1], id->Data4[2], id->Data4[3], id->Data4[4], id->Data4[5], id->Data4[6],
             id->Data4[7]);
    }
  }

  // The common controls the loader picked: version 6 lives in the side-by-side store, in a
  // folder named after the assembly and its version, and is loaded only for a program whose
  // manifest depends on it; the system folder's copy is version 5.
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  wchar_t path[MAX_PATH] = L"";
  if (controls) GetModuleFileNameW(controls, path, MAX_PATH);
  CharLowerW(path);
  const wchar_t* assembly = wcsstr(path, L"\\winsxs\\");
  const wchar_t* version = assembly ? wcsstr(assembly, L"microsoft.windows.common-controls_6595b64144ccf1df_") : NULL;
  if (version) {
    version += wcslen(L"microsoft.windows.common-controls_6595b64144ccf1df_");
    printf("common-controls=%.*ls\n", (int)wcscspn(version, L"_"), version);
  } else {
    printf("common-controls=system %ls\n", path);
  }
}

// The entry Windows picks from the icon group for a size, and what that entry holds.
static void PrintIcons(int argc, char** argv) {
  HRSRC group = FindResourceW(NULL, L"IDI_ICON1", (LPCWSTR)RT_GROUP_ICON);
  BYTE* directory = group ? (BYTE*)LockResource(LoadResource(NULL, group)) : NULL;
  if (!directory) {
    printf("icon-group=none\n");
    return;
  }
  for (int i = 0; i < argc; ++i) {
    const int size = atoi(argv[i]);
    const int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
    HRSRC entry = id ? FindResourceW(NULL, MAKEINTRESOURCEW(id), (LPCWSTR)RT_ICON) : NULL;
    const BYTE* bits = entry ? (const BYTE*)LockResource(LoadResource(NULL, entry)) : NULL;
    const DWORD length = entry ? SizeofResource(NULL, entry) : 0;
    if (!bits || length < 40) {
      printf("icon-%d=none\n", size);
      continue;
    }
    // Windows' own decoder must take the entry, bitmap or PNG.
    HICON icon = CreateIconFromResourceEx((BYTE*)bits, length, TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
    const char* decoded = icon ? "decoded" : "undecodable";
    if (icon) DestroyIcon(icon);
    static const BYTE png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (memcmp(bits, png, 8) == 0) {
      const unsigned width = bits[16] << 24 | bits[17] << 16 | bits[18] << 8 | bits[19];
      const unsigned height = bits[20] << 24 | bits[21] << 16 | bits[22] << 8 | bits[23];
      printf("icon-%d=%ux%u png %s\n", size, width, height, decoded);
    } else {
      const BITMAPINFOHEADER* header = (const BITMAPINFOHEADER*)bits;
      printf("icon-%d=%ldx%ld bitmap-%u %s\n", size, header->biWidth, header->biHeight / 2, header->biBitCount, decoded);
    }
  }
}

// Usage: resource-check SIZE... (the icon sizes to look up)
int main(int argc, char** argv) {
  PrintVersion();
  PrintManifestSettings();
  PrintIcons(argc - 1, argv + 1);
  return 0;
}
