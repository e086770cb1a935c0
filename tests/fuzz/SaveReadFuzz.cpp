// libFuzzer target of the saved-progress reading (built by tests/fuzz/CMakeLists.txt with clang
// when GAME_GENERATED names a main tree's generated game): the linked game starts on the null
// devices, its first frame makes the controller's tables, and the fuzzer's inputs then run inside
// that frame, each as the saved file of one load, through the load event to the processed tables.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sanitizer/lsan_interface.h>

#include "Files/Buffer/Buffer_Manager.h"
#include "tests/game/services/SaveReadRunFixture.h"

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const uint8_t* data, size_t size));

namespace {

int OneInput(const uint8_t* data, size_t size) {
  const std::string broken = save_test::SaveReadRun_Once(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "saved progress read into unusable tables: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  GameRun_Play({}, [&](int) {
    save_test::StartLikeTheController();
    // The game makes its file buffer once and keeps it for the run, while the fuzzer ends the
    // process from inside this frame: the buffer is still in use then, not lost.
    OneInput(nullptr, 0);
    __lsan_ignore_object(Buffer_Get(static_cast<int32_t>(save_test::Global(kGlobal_fileBuffer).Real())));
    status = LLVMFuzzerRunDriver(&argc, &argv, OneInput);
    return false;
  });
  return status;
}
