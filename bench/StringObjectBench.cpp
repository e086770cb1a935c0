// A String object of the script object model read unit by unit: every UTF-16 unit of a text of
// 1,000, 10,000 and 50,000 units (a third each of one-, two- and three-byte characters) read by
// its index name through the String object's own-property hook, against the same text turned
// once into UTF-16 and each unit written back as UTF-8. Per unit; a cost that grows with the
// length shows as a per-unit time that grows from one size to the next.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/VM/VM.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/Startup.h"
#include "bench/BenchSupport.h"

namespace {

void AppendUtf8(std::string* out, uint32_t code) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

void BM_StringObjectIndexedReads(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 0; i < units; ++i) text += i % 3 == 0 ? "x" : i % 3 == 1 ? "\xC3\xA9" : "\xE2\x82\xAC";
  JS_InstallObjectModel();
  g_ObjectModelMode = true;
  QXObjectBase* const previousGlobal = Variable_GlobalObject();
  const int previousSlots = Variable_GlobalSlotCount();
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  Variable_SetGlobalObject(made.obj, 0);
  JS_Startup();
  ScriptValue primitive{};
  primitive.kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&primitive, text.c_str());
  ScriptValue wrapper{};
  wrapper.kind = VALUE_UNDEFINED;
  JS_NewStringObject(wrapper, nullptr, nullptr, 1, &primitive);
  made.obj->SetPropertyObject("kept", wrapper.obj, 0);
  std::vector<std::string> names;
  for (int i = 0; i < units; ++i) names.push_back(std::to_string(i));
  size_t engineBytes = 0;
  size_t plainBytes = 0;
  bench::Compare(
      state, {"string_object", "u16string", "unit"}, units,
      [&] {
        for (int i = 0; i < units; ++i) {
          ScriptValue unit{};
          JS_StringGetOwnProperty(wrapper.obj, &unit, names[static_cast<size_t>(i)].c_str());
          const char* const chars = ScriptValue_GetStringText(&unit);
          engineBytes += chars ? chars[0] != 0 : 0;
        }
      },
      [&] {
        std::u16string wide;
        for (size_t at = 0; at < text.size();) {
          const auto lead = static_cast<unsigned char>(text[at]);
          const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
          uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
          for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
          wide.push_back(static_cast<char16_t>(code));
          at += static_cast<size_t>(length);
        }
        for (const char16_t unit : wide) {
          std::string one;
          AppendUtf8(&one, unit);
          plainBytes += one.size();
          benchmark::DoNotOptimize(one.data());
        }
      });
  benchmark::DoNotOptimize(engineBytes + plainBytes);
  ScriptValue_FreeToUndefined(&primitive);
  Variable_SetGlobalObject(previousGlobal, previousSlots);
  JS_Shutdown();
  g_ObjectModelMode = false;
}
BENCHMARK(BM_StringObjectIndexedReads)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime();

}  // namespace
