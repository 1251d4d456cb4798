// Name-only registrations for the FreeImage formats we do not build (EXR, RAW,
// WebP, JPEG XR). The format numbers come from the order of registration, so
// the four slots must stay; with no validate or load function a file of such a
// type is never recognised and loading it fails cleanly.
#include "FreeImage.h"
#include "Plugin.h"

#define VT_NAME_ONLY_PLUGIN(init, fmt, desc, ext)                              \
  static const char *DLL_CALLCONV init##Format() { return fmt; }              \
  static const char *DLL_CALLCONV init##Description() { return desc; }        \
  static const char *DLL_CALLCONV init##Extension() { return ext; }           \
  void DLL_CALLCONV init(Plugin *plugin, int /*format_id*/) {                 \
    plugin->format_proc = init##Format;                                       \
    plugin->description_proc = init##Description;                             \
    plugin->extension_proc = init##Extension;                                 \
  }

VT_NAME_ONLY_PLUGIN(InitEXR, "EXR", "ILM OpenEXR (not built)", "exr")
VT_NAME_ONLY_PLUGIN(InitRAW, "RAW", "RAW camera image (not built)", "3fr,arw,cr2,crw,dng,nef,orf,raw,rw2")
VT_NAME_ONLY_PLUGIN(InitWEBP, "WEBP", "Google WebP image (not built)", "webp")
VT_NAME_ONLY_PLUGIN(InitJXR, "JPEG-XR", "JPEG XR image (not built)", "jxr,wdp,hdp")
