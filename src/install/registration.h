// What the installation registers with the system outside its directory,
// and its removal: the product's uninstall entry, the settings keys, the
// RunOnce group conversion and the DLL (un)registration commands.
#pragma once

// Creates or opens keyPath under HKEY_LOCAL_MACHINE and sets the REG_SZ
// value name = text; with remove set, opens keyPath only (a missing key is
// left missing) and deletes its subkey name. Always 1.
int SetRegistryValue(const char* keyPath, const char* name, const char* text, bool remove);

// Writes the uninstall entry (DisplayName, UninstallString), or with remove
// set deletes it and the application's "settings" and "Recent File List"
// keys below "Software\<CompReg>\<AppName>" (nothing there without CompReg).
void RegisterProduct(bool remove);

// The RunOnce values "GrpConv" (and "Wrapper" when RunOnce has a "Setup"
// subkey), then starts "runonce -r". Nothing when RunOnce is missing.
void ScheduleGroupConversion();

// regsvr32 /s "path", started hidden without waiting.
void StartDllRegistration(const char* dllPath);
// regsvr32 /s -u "path", started hidden; waits up to 30 seconds for it to
// end, so the DLL is still there while it unregisters.
void UnregisterDll(const char* dllPath);
