#pragma once
// A folder of its own below the system's temp folder for one test, deleted with everything in it
// when the object goes; and small helpers to lay out and read files in it.
#include <string>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's absolute path, without a trailing '/'.
  const std::string& Path() const { return m_path; }
  // Path() + "/" + relative.
  std::string At(const std::string& relative) const;
  // Writes text as the file at relative, creating the folders above it.
  void Write(const std::string& relative, const std::string& text) const;
  // The whole file at an absolute path, or "<missing>" when it cannot be read.
  static std::string Read(const std::string& path);

 private:
  std::string m_path;
};
