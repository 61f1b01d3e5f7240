/*
 * Opens a shared library at run time and binds its exports to typed function pointers, through
 * LoadLibraryA on Windows and dlopen elsewhere. PathOf builds the file name from the directory of
 * the running executable, so tests normally find their modules whatever the working directory is.
 * The constructor opens the library first and then resolves the exports one by one, throwing at
 * the first that is missing, so a constructed object has all its pointers set. Those pointers hold
 * only until the destructor unloads the library.
 */
#include "testhost/module_library.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace testhost {

namespace {

std::string ProgramDirectory() {
#if defined(_WIN32)
  char Path[MAX_PATH] = {};
  DWORD Length = GetModuleFileNameA(nullptr, Path, MAX_PATH);
  std::string Text(Path, Length);
  const std::size_t Slash = Text.find_last_of("\\/");
#else
  char Path[4096] = {};
  // readlink writes no terminating zero, so the text is built from the returned length. A failure
  // returns -1, which gives an empty text and in the end the directory ".".
  const ssize_t Length = readlink("/proc/self/exe", Path, sizeof Path - 1);
  std::string Text(Path, Length > 0 ? static_cast<std::size_t>(Length) : 0);
  const std::size_t Slash = Text.find_last_of('/');
#endif
  return Slash == std::string::npos ? std::string(".") : Text.substr(0, Slash);
}

void* Open(const std::string& Path) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(LoadLibraryA(Path.c_str()));
#else
  // RTLD_NOW makes an unresolved reference fail here and not at some later call; RTLD_LOCAL keeps
  // the module's symbols from resolving references of libraries loaded afterwards.
  return dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void* Symbol(void* Handle, const char* Name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(Handle), Name));
#else
  return dlsym(Handle, Name);
#endif
}

std::string LastError() {
#if defined(_WIN32)
  return "error " + std::to_string(GetLastError());
#else
  const char* Text = dlerror();
  return Text ? Text : "unknown error";
#endif
}

template <typename tFunction>
void Resolve(void* Handle, const char* Name, tFunction& Function) {
  void* Address = Symbol(Handle, Name);
  if (!Address) throw std::runtime_error(std::string("module does not export ") + Name);
  // Only the name has been looked up: the signature is taken from the field's declared type.
  Function = reinterpret_cast<tFunction>(Address);
}

}  // namespace

std::string tModuleLibrary::PathOf(const std::string& Name) {
#if defined(_WIN32)
  return ProgramDirectory() + "\\" + Name + ".dll";
#else
  return ProgramDirectory() + "/lib" + Name + ".so";
#endif
}

tModuleLibrary::tModuleLibrary(const std::string& Path) : FHandle(Open(Path)) {
  if (!FHandle) throw std::runtime_error("cannot load " + Path + ": " + LastError());
  Resolve(FHandle, "autoInitialize", FExports.Initialize);
  Resolve(FHandle, "autoFinalize", FExports.Finalize);
  Resolve(FHandle, "autoEnumScenarios", FExports.EnumScenarios);
  Resolve(FHandle, "autoGetScenarioDefaults", FExports.GetScenarioDefaults);
  Resolve(FHandle, "autoGetScenarioDebugData", FExports.GetScenarioDebugData);
  Resolve(FHandle, "autoGetPerformanceInfo", FExports.GetPerformanceInfo);
  Resolve(FHandle, "autoOpenSession", FExports.OpenSession);
  Resolve(FHandle, "autoOpenSessionEx", FExports.OpenSessionEx);
  Resolve(FHandle, "autoProcessMessage", FExports.ProcessMessage);
  Resolve(FHandle, "autoGetSessionInfo", FExports.GetSessionInfo);
}

tModuleLibrary::~tModuleLibrary() {
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(FHandle));
#else
  dlclose(FHandle);
#endif
}

bool tModuleLibrary::HasSymbol(const std::string& Name) const {
  return Symbol(FHandle, Name.c_str()) != nullptr;
}

}  // namespace testhost
