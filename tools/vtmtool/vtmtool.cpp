// vtmtool: the Manager's engine from the command line.
//   vtmtool wav IN OUT.WAV            a device recording file (ADP or MP2) to WAV
//   vtmtool ebj CARD_FOLDER PICTURE…  pictures to EBJ files in CARD_FOLDER\BACKGROUND
#include <windows.h>  // before FreeImage.h
#include <FreeImage.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/trace.h"
#include "fw/trace.h"
#include "manager/background/ebj.h"
#include "manager/recordings/audio.h"
#include "manager/recordings/records.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vtmtool wav IN OUT.WAV\n"
               "       vtmtool ebj CARD_FOLDER PICTURE...\n");
  return 2;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* data) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  data->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data->insert(data->end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  return base;
}

// wav IN OUT: IN is a recording file as the device stores it.
int CommandWav(const char* in, const char* out) {
  int type = RecordTypeOf(BaseName(in));
  if (type == kRecordOther) {
    std::fprintf(stderr, "vtmtool: %s is not a recording file (its name has no .ADP or .MP2)\n", in);
    return 1;
  }
  std::vector<uint8_t> data;
  if (!ReadWholeFile(in, &data)) {
    std::fprintf(stderr, "vtmtool: cannot read %s\n", in);
    return 1;
  }
  if (data.size() < kRecordingHeaderBytes || data.size() > 0xFFFFFFFFu) {
    std::fprintf(stderr, "vtmtool: %s is too short for a recording (%u bytes)\n", in,
                 static_cast<unsigned>(data.size()));
    return 1;
  }
  uint32_t length = static_cast<uint32_t>(data.size() - kRecordingHeaderBytes);
  bool ok;
  if (type == kRecordAdp)
    ok = ConvertAdpToWav(data.data() + kRecordingHeaderBytes, length, out);
  else
    ok = ConvertMp2ToWav(data.data(), length, out) == kMp2WavOk;
  if (!ok) {
    std::fprintf(stderr, "vtmtool: cannot write %s\n", out);
    return 1;
  }
  return 0;
}

// ebj CARD PICTURE...: every picture the background page would list, converted.
int CommandEbj(const char* card, int count, char** pictures) {
  std::string folder = std::string(card) + "\\BACKGROUND";
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    std::fprintf(stderr, "vtmtool: cannot create %s\n", folder.c_str());
    return 1;
  }
  FreeImage_Initialise(FALSE);
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    char full[MAX_PATH * 2];
    DWORD n = GetFullPathNameA(pictures[i], sizeof full, full, nullptr);
    const char* path = (n > 0 && n < sizeof full) ? full : pictures[i];
    ImageItemData item{};
    bool listed = AddImageFile(BaseName(path), path, [&](int format, const char*, const char* p) {
                    item.format = format;
                    std::snprintf(item.path, sizeof item.path, "%s", p);
                  }) == 1;
    const char* reason = nullptr;
    if (!listed)
      reason = HasPictureExtension(BaseName(path)) ? "not a picture (content not recognised)"
                                                    : "not a picture (extension not accepted)";
    else if (!ConvertToEbj(folder.c_str(), &item))
      reason = "conversion failed";
    if (reason) {
      ++failed;
      std::printf("%s: %s\n", pictures[i], reason);
    } else {
      std::printf("%s: ok -> %s\n", pictures[i], EbjOutputPath(folder.c_str(), path).c_str());
    }
  }
  FreeImage_DeInitialise();
  return failed ? 1 : 0;
}

void TraceToDebugger(const char* line) { fw::Trace("%s", line); }

}  // namespace

int main(int argc, char** argv) {
  vt::SetTraceSink(TraceToDebugger);
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "wav" && argc == 4) return CommandWav(argv[2], argv[3]);
  if (cmd == "ebj" && argc >= 4) return CommandEbj(argv[2], argc - 3, argv + 3);
  return Usage();
}
