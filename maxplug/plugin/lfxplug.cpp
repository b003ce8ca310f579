// LfxPlug: the utility plug-in's entry points and class descriptor. The same
// source is built for release 5 and for release 6 (which releases 7 and 8
// load too); only the interface version it reports differs.
#include <dlfcn.h>

#include "maxplug/plugin/lfxutility.h"
#include "outside/maxsdk/maxsdk.h"

#define LFX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The library's description (a string of the plug-in).
constexpr const char kLibDescription[] = "LF your Max";

// The library's own handle: its load address.
HINSTANCE module_handle() {
  static HINSTANCE handle = []() -> HINSTANCE {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&module_handle), &info) == 0) return nullptr;
    return info.dli_fbase;
  }();
  return handle;
}

class CLfxClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(int /*loading*/) override { return &lfx_utility(); }
  const char* ClassName() override { return "[ Lumenfield ]"; }
  SClass_ID SuperClassID() override { return UTILITY_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x4EC59731, 0x67A99C71); }
  const char* Category() override { return "Lumenfield Plugins"; }
  const char* InternalName() override { return "LumenfieldMaxPlug"; }
  HINSTANCE HInstance() override { return module_handle(); }
};

CLfxClassDesc g_class_desc;

}  // namespace

LFX_EXPORT const char* LibDescription() { return kLibDescription; }
LFX_EXPORT int LibNumberClasses() { return 1; }
LFX_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? &g_class_desc : nullptr; }
LFX_EXPORT unsigned long LibVersion() { return MAXSDK_VERSION; }
