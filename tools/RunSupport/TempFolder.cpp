/*
 * Creates a uniquely named folder, lays out and reads files for a test, and deletes the tree on
 * destruction; failed creation throws, while errors during deletion are dropped.
 */
#include "tools/RunSupport/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempFolder::TempFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/enginetest-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temp folder");
  m_path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Tests may take the write permission away; the owner may always give it back.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Must run before the increment opens this folder, or its contents could not be listed; links
    // are skipped because permissions would follow them to their target.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
  }
  std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::At(const std::string& relative) const { return m_path + "/" + relative; }

void TempFolder::Write(const std::string& relative, const std::string& text) const {
  const std::filesystem::path path = At(relative);
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes with this statement, so a Read straight afterwards sees the text.
  std::ofstream(path, std::ios::binary) << text;
}

std::string TempFolder::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
