// qxregdll.dll: a DLL that registers itself, for the end-to-end scenarios.
// DllRegisterServer records the path it was loaded from as the value "Path"
// of HKLM\Software\QxRegDll; DllUnregisterServer deletes that key again.
// Whether the key is there after an install or an uninstall shows whether
// regsvr32 found the DLL where the setup said it was.
//
// A setup that started "regsvr32 -u" and deleted the DLL at once would leave
// the registration behind on Windows: regsvr32 finds no file to load. Under
// Wine that race cannot show, since WinExec waits until the new process is
// idle or gone. So the unregistration first waits a second on its empty
// message queue, which makes it idle and lets such a setup go on to delete
// the DLL while it is loaded: the system refuses that, and the file stays
// behind. Where the file did go, the key stays, as on Windows.
#include <windows.h>

namespace {

constexpr char kKey[] = "Software\\QxRegDll";
HINSTANCE g_module = nullptr;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = module;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(g_module, path, sizeof path);
  if (length == 0 || length >= sizeof path) return E_FAIL;
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return E_FAIL;
  }
  LONG result = RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), length + 1);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(g_module, path, sizeof path);
  if (length == 0 || length >= sizeof path) return E_FAIL;
  // Waiting on the empty message queue is what makes a process idle.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return E_FAIL;
  LONG result = RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}
