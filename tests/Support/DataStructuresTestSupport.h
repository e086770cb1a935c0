#pragma once
// Shared ground of the container suites: owned test values, built-ins called by name, a console
// that records what the containers print, a clean slate of handle tables, and a readable form of
// values for failure messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Crc32.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Support/DataStructuresGrid.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresList.h"
#include "Files/Support/DataStructuresMap.h"
#include "Files/Support/DataStructuresPriority.h"
#include "Files/Support/DataStructuresQueue.h"
#include "Files/Support/DataStructuresStack.h"
#include "Support/LogCapture.h"
#include "Support/ValueBuilders.h"

namespace ds_test {

using value_test::Bool;
using value_test::Int32;
using value_test::Int64;
using value_test::Real;
using value_test::Undefined;

// A value the test owns; released when it goes.
class Held {
 public:
  Held() : m_value(Undefined()) {}
  explicit Held(const ScriptValue& plain) : m_value(plain) {}
  explicit Held(const char* text) : m_value(value_test::String(text)) {}
  ~Held() { ScriptValue_FreeToUndefined(&m_value); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  const ScriptValue& operator*() const { return m_value; }
  ScriptValue* get() { return &m_value; }

 private:
  ScriptValue m_value;
};

// Calls the built-in by name through the dispatcher, as compiled code does; the result belongs to
// the caller. An unknown name fails the test and leaves the result undefined.
inline std::unique_ptr<Held> CallBuiltin(const char* name, std::initializer_list<ScriptValue> arguments) {
  int id = -1;
  EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
  std::vector<ScriptValue> values(arguments);
  std::vector<ScriptValue*> pointers;
  for (ScriptValue& value : values) pointers.push_back(&value);
  auto result = std::make_unique<Held>();
  if (id >= 0) VM_CallBuiltin(nullptr, nullptr, result->get(), static_cast<int>(values.size()), id, pointers.data());
  return result;
}

// "real 1", "string \"a\"", "int32 7", "kind 0x80000000 real 3"... for failure messages.
inline std::string Describe(const ScriptValue& value) {
  char text[128];
  const uint32_t marks = value.kind & 0xFF000000u;
  std::string prefix;
  if (marks) {
    std::snprintf(text, sizeof text, "marks 0x%08x ", marks);
    prefix = text;
  }
  switch (value.Kind()) {
    case VALUE_REAL:
      std::snprintf(text, sizeof text, "real %.17g", value.real);
      break;
    case VALUE_BOOL:
      std::snprintf(text, sizeof text, "bool %.17g", value.real);
      break;
    case VALUE_STRING:
      return prefix + "string \"" + (value.str && value.str->text ? value.str->text : "<no text>") + "\"";
    case VALUE_INT32:
      std::snprintf(text, sizeof text, "int32 %d", value.i32);
      break;
    case VALUE_INT64:
      std::snprintf(text, sizeof text, "int64 %lld", static_cast<long long>(value.i64));
      break;
    case VALUE_UNDEFINED:
      std::snprintf(text, sizeof text, "undefined");
      break;
    default:
      std::snprintf(text, sizeof text, "kind 0x%08x payload 0x%llx", value.kind,
                    static_cast<unsigned long long>(value.i64));
      break;
  }
  return prefix + text;
}

// Describes a run of cells, "[real 1, string \"a\"]".
inline std::string DescribeCells(const ScriptValue* cells, int64_t count) {
  std::string text = "[";
  for (int64_t i = 0; i < count; ++i) text += (i ? ", " : "") + Describe(cells[i]);
  return text + "]";
}

using ::ConsoleRecorder;

// Releases every container of every kind, so handles start again from 0, and restores the
// containers' epsilon and run-time checks flag.
inline void ReleaseAllContainers() {
  for (int32_t i = 0; i < g_DsMapTable.count; ++i) g_DsMapTable.Release(i);
  for (int32_t i = 0; i < g_DsListTable.count; ++i) g_DsListTable.Release(i);
  for (int32_t i = 0; i < g_DsStackTable.count; ++i) g_DsStackTable.Release(i);
  for (int32_t i = 0; i < g_DsQueueTable.count; ++i) g_DsQueueTable.Release(i);
  for (int32_t i = 0; i < g_DsGridTable.count; ++i) g_DsGridTable.Release(i);
  for (int32_t i = 0; i < g_DsPriorityTable.count; ++i) g_DsPriorityTable.Release(i);
  // Every slot is free again: the tables read as a fresh run's, whatever an earlier test made
  // (a handle past the last one handed out is reported as missing).
  g_DsMapTable.count = g_DsListTable.count = g_DsStackTable.count = 0;
  g_DsQueueTable.count = g_DsGridTable.count = g_DsPriorityTable.count = 0;
  g_DsEpsilon = 1e-8;
  g_DsRuntimeChecks = true;
}

// Ready the hash table and empty the handle tables.
inline void StartClean() {
  CRC32_InitTable();
  ReleaseAllContainers();
}

}  // namespace ds_test
