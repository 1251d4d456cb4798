// Paths for tests that run both natively and under Wine: the build's fixture
// folder (made by ffmpeg/ImageMagick scripts at build time) and temporary files.
#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace testpaths {

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// A Unix path of the build as this program sees it (Wine's drive Z: is /).
inline std::string Native(std::string unixPath) {
#ifdef _WIN32
  unixPath = "Z:" + unixPath;
  for (char& c : unixPath)
    if (c == '/') c = '\\';
#endif
  return unixPath;
}

// A file under the build's fixture folder, e.g. Fixture("audio/voice.adpcm").
inline std::string Fixture(const std::string& name) {
  return Native(std::string(VT_FIXTURE_ROOT) + "/" + name);
}

// Where a temporary path is made.
enum class Place {
  kTempFolder,
  // Directly under the root of the temporary folder's drive: for a folder
  // chosen in the shell's folder picker. Wine's picker finds a path in its
  // tree by comparing each ancestor with the ancestor as it was when the tree
  // listed it, modification time included; the temporary folder changes
  // whenever a test beside this one makes a file there, and then no folder
  // inside it can be selected by its path any more. A drive never changes so.
  kDriveRoot,
};

// A fresh path in the temporary folder (nothing is created).
inline std::string TempPath(const std::string& name, Place place = Place::kTempFolder) {
  static std::atomic<int> counter{0};
  std::filesystem::path temp = std::filesystem::temp_directory_path();
  std::string dir = (place == Place::kDriveRoot ? temp.root_path() : temp).string();
  if (!dir.empty() && dir.back() != kSep) dir += kSep;
  return dir + "vt-" +
         std::to_string(
#ifdef _WIN32
             static_cast<long>(_getpid())
#else
             static_cast<long>(getpid())
#endif
                 ) +
         "-" + std::to_string(counter++) + "-" + name;
}

// A temporary file path removed at the end of the scope.
class TempFile {
 public:
  explicit TempFile(const std::string& name) : m_path(TempPath(name)) {
    std::remove(m_path.c_str());
  }
  ~TempFile() { std::remove(m_path.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// A temporary folder removed with its contents at the end of the scope.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name, Place place = Place::kTempFolder)
      : m_path(TempPath(name, place)) {
    // Process ids repeat (under Wine they are small numbers): a folder left
    // by a run that was killed may stand under this name.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    std::filesystem::create_directories(m_path);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + kSep + name; }

 private:
  std::string m_path;
};

}  // namespace testpaths
