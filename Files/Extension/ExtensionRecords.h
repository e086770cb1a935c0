#pragma once
// Extension records: a package holds files, a file holds the functions (and constants) that
// scripts call by name. All texts are owned memory-manager copies; a setter releases the old copy
// and stores a copy of the new text (none for null). Lists are sized first and then filled:
// shrinking deletes the surplus records, growing makes fresh ones with their defaults. Lookups by
// name are exact and the first match in file order, then function order, wins.
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Resource/OwnedText.h"

// Argument and return types of an extension function.
enum ExtensionValueType : int32_t { EXTENSION_STRING = 1, EXTENSION_REAL = 2 };
constexpr int kExtensionMaxArgTypes = 16;

// Extension file kinds.
enum ExtensionFileKind : int32_t {
  EXTENSION_FILE_LIBRARY = 1,     // a shared library: its functions are external calls
  EXTENSION_FILE_NO_LIBRARY = 4,  // functions without a library: calls do nothing
};

class CExtensionConstant {
 public:
  virtual ~CExtensionConstant() = default;
  const char* GetName() const { return m_name.Get(); }
  const char* GetValue() const { return m_value.Get(); }
  void SetName(const char* text) { m_name.Set(text); }
  void SetValue(const char* text) { m_value.Set(text); }

 private:
  COwnedText m_name;
  COwnedText m_value;
};

class CExtensionFunction {
 public:
  CExtensionFunction();
  virtual ~CExtensionFunction() = default;

  const char* GetName() const { return m_name.Get(); }
  const char* GetExternalName() const { return m_externalName.Get(); }
  int32_t GetConvention() const { return m_convention; }
  int32_t GetId() const { return m_id; }
  int32_t GetArgCount() const { return m_argCount; }
  int32_t GetReturnType() const { return m_returnType; }
  void SetName(const char* text) { m_name.Set(text); }
  void SetExternalName(const char* text) { m_externalName.Set(text); }
  void SetConvention(int32_t code) { m_convention = code; }
  void SetId(int32_t id) { m_id = id; }
  void SetArgCount(int32_t count) { m_argCount = count; }
  void SetReturnType(int32_t type) { m_returnType = type; }
  // Type i for i in 0..15; real for any other index.
  int32_t GetArgType(int i) const;
  // Stores for i in 0..15 and ignores any other index.
  void SetArgType(int i, int32_t type);

 private:
  COwnedText m_name;          // the name scripts call
  COwnedText m_externalName;  // the library's export
  int32_t m_convention = 0;
  int32_t m_id = 0;
  int32_t m_argCount = -1;
  int32_t m_argTypes[kExtensionMaxArgTypes];
  int32_t m_returnType = EXTENSION_REAL;
};

class CExtensionFile {
 public:
  virtual ~CExtensionFile() = default;

  const char* GetFileName() const { return m_fileName.Get(); }
  int32_t GetKind() const { return m_kind; }
  const char* GetInitName() const { return m_initName.Get(); }
  const char* GetFinalName() const { return m_finalName.Get(); }
  void SetFileName(const char* text) { m_fileName.Set(text); }
  void SetKind(int32_t kind) { m_kind = kind; }
  void SetInitName(const char* text) { m_initName.Set(text); }
  void SetFinalName(const char* text) { m_finalName.Set(text); }

  // Negative counts as 0.
  void SetFunctionCount(int n);
  void SetConstantCount(int n);
  int GetFunctionCount() const { return static_cast<int>(m_functions.size()); }
  int GetConstantCount() const { return static_cast<int>(m_constants.size()); }
  // Null outside 0..count-1.
  CExtensionFunction* GetFunction(int i) const;
  CExtensionConstant* GetConstant(int i) const;
  // The first function whose name equals name exactly, or null.
  CExtensionFunction* FindFunction(const char* name) const;

 private:
  COwnedText m_fileName;
  int32_t m_kind = 0;
  COwnedText m_initName;
  COwnedText m_finalName;
  std::vector<std::unique_ptr<CExtensionFunction>> m_functions;
  std::vector<std::unique_ptr<CExtensionConstant>> m_constants;
};

class CExtensionPackage {
 public:
  // Named "temp" and a number 0..998 drawn from the script random generator.
  CExtensionPackage();
  virtual ~CExtensionPackage() = default;

  const char* GetName() const { return m_name.Get(); }
  void SetName(const char* text) { m_name.Set(text); }
  void SetSecondText(const char* text) { m_second.Set(text); }
  void SetThirdText(const char* text) { m_third.Set(text); }
  void SetFileCount(int n);
  int GetFileCount() const { return static_cast<int>(m_files.size()); }
  CExtensionFile* GetFile(int i) const;
  // The first match of CExtensionFile::FindFunction over the files in order, or null.
  CExtensionFunction* FindFunction(const char* name) const;
  // Back to the state of a new package (a new random name, no texts, no files).
  void Reset();

 private:
  COwnedText m_name;
  COwnedText m_second;  // kept, not read
  COwnedText m_third;   // kept, not read
  std::vector<std::unique_ptr<CExtensionFile>> m_files;
};
