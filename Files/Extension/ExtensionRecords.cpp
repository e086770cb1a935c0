/*
 * Keeps extension packages as a tree of owned records and looks them up by index or by name. List
 * sizes change through SetCount and indexed reads go through At, so a finished list has no empty
 * places and a bad index gives null. A name search walks down from package to file to function.
 * The pointers handed out stay owned by the lists and dangle once a list shrinks past them or the
 * package is reset.
 */
#include "Files/Extension/ExtensionRecords.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Random.h"

namespace {

// Package names are "temp" and a number below this until the game data names them.
constexpr int32_t kTempNameRange = 999;

// Resizes a list of owned records: surplus records are deleted, new places get fresh records.
template <typename T>
void SetCount(std::vector<std::unique_ptr<T>>& list, int n) {
  const size_t count = n < 0 ? 0 : static_cast<size_t>(n);
  const size_t old = list.size();
  // Growing from 3 to 5 leaves places 3 and 4 null until the loop below fills them; the name
  // searches dereference records unchecked. Surviving records keep their addresses, as just their
  // owning pointers move.
  list.resize(count);
  for (size_t i = old; i < count; ++i) list[i] = std::make_unique<T>();
}

template <typename T>
T* At(const std::vector<std::unique_ptr<T>>& list, int i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)].get() : nullptr;
}

}  // namespace

CExtensionFunction::CExtensionFunction() {
  for (int32_t& type : m_argTypes) type = EXTENSION_REAL;
}

int32_t CExtensionFunction::GetArgType(int i) const {
  return i >= 0 && i < kExtensionMaxArgTypes ? m_argTypes[i] : EXTENSION_REAL;
}

void CExtensionFunction::SetArgType(int i, int32_t type) {
  if (i >= 0 && i < kExtensionMaxArgTypes) m_argTypes[i] = type;
}

void CExtensionFile::SetFunctionCount(int n) { SetCount(m_functions, n); }
void CExtensionFile::SetConstantCount(int n) { SetCount(m_constants, n); }
CExtensionFunction* CExtensionFile::GetFunction(int i) const { return At(m_functions, i); }
CExtensionConstant* CExtensionFile::GetConstant(int i) const { return At(m_constants, i); }

CExtensionFunction* CExtensionFile::FindFunction(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& function : m_functions) {
    // A function not yet named has a null name, which strcmp must not receive.
    const char* const own = function->GetName();
    if (own != nullptr && std::strcmp(own, name) == 0) return function.get();
  }
  return nullptr;
}

CExtensionPackage::CExtensionPackage() { Reset(); }

void CExtensionPackage::Reset() {
  char name[16];
  // The longest result, "temp998", fits the buffer easily.
  std::snprintf(name, sizeof name, "temp%u", Random_Int(kTempNameRange));
  m_name.Set(name);
  m_second.Set(nullptr);
  m_third.Set(nullptr);
  m_files.clear();
}

void CExtensionPackage::SetFileCount(int n) { SetCount(m_files, n); }
CExtensionFile* CExtensionPackage::GetFile(int i) const { return At(m_files, i); }

CExtensionFunction* CExtensionPackage::FindFunction(const char* name) const {
  for (const auto& file : m_files) {
    if (CExtensionFunction* const function = file->FindFunction(name)) return function;
  }
  return nullptr;
}
