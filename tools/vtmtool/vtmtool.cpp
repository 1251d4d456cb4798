// vtmtool: the Manager's engine from the command line.
//   vtmtool list                      the microphone's recordings, one per line
//   vtmtool save DIR [SONG...]        recordings saved as SAVE saves them
//   vtmtool wav IN OUT.WAV            a device recording file (ADP or MP2) to WAV
//   vtmtool ebj CARD_FOLDER PICTURE…  pictures to EBJ files in CARD_FOLDER\BACKGROUND
// The device is found as the Manager finds it (VT_DEVICE_PATH selects micsim).
#include <windows.h>  // before FreeImage.h
#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/trace.h"
#include "fw/trace.h"
#include "manager/background/ebj.h"
#include "manager/device/usb.h"
#include "manager/recordings/audio.h"
#include "manager/recordings/recordjobs.h"
#include "manager/recordings/records.h"
#include "manager/recordings/transfer.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vtmtool list\n"
               "       vtmtool save DIR [SONG...]\n"
               "       vtmtool wav IN OUT.WAV\n"
               "       vtmtool ebj CARD_FOLDER PICTURE...\n");
  return 2;
}

// --- the device ---------------------------------------------------------------

// The recordings page's device check: open the link, Raw_GetVer must answer 1, 4.
bool GetUsbDev(CUSB& usb) {
  if (OpenAndCheckDevice(usb)) return true;
  std::fprintf(stderr, "Usb Device Not Found.\n");
  return false;
}

// The device's recording list (whole records, at most what the buffer holds);
// a device that sends none has an empty list.
std::vector<RecordEntry> FetchList(CUSB& usb) {
  std::vector<RecordEntry> table;
  FetchRecordList(usb, &table);
  return table;
}

const char* TypeName(const RecordEntry& e) {
  return e.type == kRecordAdp ? "ADP" : e.type == kRecordMp2 ? "MP2" : "-";
}

int CommandList() {
  CUSB usb;
  if (!GetUsbDev(usb)) return 2;
  for (const RecordEntry& e : FetchList(usb)) {
    char time[16] = "-";
    if (e.type == kRecordAdp) {
      uint32_t s = e.length / kAdpUnitsPerSecond;
      std::snprintf(time, sizeof time, "%02u:%02u", s / 60, s % 60);
    }
    std::printf("%05u\t%s\t%u\t%s\t%s\t%s\n", e.songNumber, TypeName(e), e.partition,
                e.Title().c_str(), e.FileName().c_str(), time);
  }
  return 0;
}

// Progress of one file: a bar on a console, a percentage per line otherwise.
class Progress {
 public:
  explicit Progress(std::string label) : m_label(std::move(label)) {
    DWORD mode;
    m_console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }
  void Show(int percent) {
    if (percent == m_last) return;
    m_last = percent;
    if (m_console) {
      char bar[41];
      int filled = percent * 40 / 100;
      for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
      bar[40] = '\0';
      std::printf("\r[%s] %3d%%  %s", bar, percent, m_label.c_str());
    } else {
      std::printf("%s %d%%\n", m_label.c_str(), percent);
    }
    std::fflush(stdout);
  }
  void Done() {
    if (m_console && m_last >= 0) std::printf("\n");
  }

 private:
  std::string m_label;
  bool m_console;
  int m_last = -1;
};

int CommandSave(const char* dir, int count, char** songs) {
  DWORD attrs = GetFileAttributesA(dir);
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    std::fprintf(stderr, "vtmtool: %s is not a folder\n", dir);
    return 1;
  }
  CUSB usb;
  if (!GetUsbDev(usb)) return 2;
  std::vector<RecordEntry> list = FetchList(usb);
  std::vector<const RecordEntry*> chosen;
  if (count == 0) {
    for (const RecordEntry& e : list) chosen.push_back(&e);
  } else {
    for (int i = 0; i < count; ++i) {
      char* end = nullptr;
      unsigned long song = std::strtoul(songs[i], &end, 10);
      const RecordEntry* found = nullptr;
      for (const RecordEntry& e : list)
        if (end && !*end && e.songNumber == song) found = &e;
      if (!found) {
        std::fprintf(stderr, "vtmtool: the microphone has no recording with song number %s\n",
                     songs[i]);
        return 1;
      }
      chosen.push_back(found);
    }
  }
  int saved = 0;
  for (const RecordEntry* e : chosen) {
    if (e->type == kRecordOther) {
      std::printf("%05u %s: skipped, not an ADP or MP2 recording\n", e->songNumber,
                  e->FileName().c_str());
      continue;
    }
    std::string path = std::string(dir) + "\\" + SavedFileName(*e);
    Progress progress(SavedFileName(*e));
    std::vector<uint8_t> block;
    bool read = ReadRecordingFile(usb, *e, &block, [&](uint32_t total, uint32_t done) {
      progress.Show(ReadProgressPercent(total, done));
    });
    progress.Done();
    if (!read) {
      std::fprintf(stderr,
                   "vtmtool: reading song %05u (%s) from the microphone failed; not saved\n",
                   e->songNumber, e->FileName().c_str());
      return 1;
    }
    if (!SaveRecordingFile(*e, block, path)) {
      std::fprintf(stderr, "vtmtool: File save <<FAIL>>: %s\n", path.c_str());
      return 1;
    }
    ++saved;
    std::printf("saved %s\n", path.c_str());
  }
  std::printf("%d recording(s) saved.\n", saved);
  return 0;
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
    std::fprintf(stderr, "vtmtool: %s is not a recording file (its name has no .ADP or .MP2)\n",
                 in);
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
  // Diagnostics to the debugger output; the link's transfer messages to
  // standard error (the default): a console tool never blocks on a message box.
  vt::SetTraceSink(TraceToDebugger);
  SetDiscoveryLog(TraceToDebugger);
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "list" && argc == 2) return CommandList();
  if (cmd == "save" && argc >= 3) return CommandSave(argv[2], argc - 3, argv + 3);
  if (cmd == "wav" && argc == 4) return CommandWav(argv[2], argv[3]);
  if (cmd == "ebj" && argc >= 4) return CommandEbj(argv[2], argc - 3, argv + 3);
  return Usage();
}
