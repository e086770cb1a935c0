// The cloud module: small files in the user's Steam cloud (write, read, test, size, delete,
// quota), sharing a cloud file, and publishing a cloud file with an optional preview to the
// workshop, which first shares the files and publishes once both shares have answered. Results
// are answers and log lines; nothing raises a script event.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Steam/SteamContext.h"
#include "Files/Steam/SteamModules.h"
#include "Files/Steam/SteamState.h"
#include "Files/Support/Win32/Support_FileM.h"

namespace {

// Passes cloud file calls to Steam and runs the workshop publish as a small state machine kept in
// g_cloud. SteamCloud_Publish stores the texts and starts one or two shares, OnPublishShare counts
// their answers, and the last one sends the publish call that OnPublished finishes.
// publishInProgress holds off a second publish during all of this, since the texts and counters
// exist only once. Steam_RemoteStorage_Init must come first: it creates publishResult, without
// which nothing is published.
constexpr size_t kLocalPathBytes = 1024;
constexpr uint32_t kAllPlatforms = 0xFFFFFFFF;

constexpr RemoteStorageModule& g_cloud = g_steamModule.cloud;

ISteamRemoteStorage* Cloud() { return Steam_Context().remoteStorage; }
const char* CloudName(const char* name) { return name ? name : ""; }

void OnPublished(const RemoteStoragePublishFileResult_t& result, bool ioFailure) {
  if (ioFailure || result.m_eResult != kSteamResultOK) {
    g_RunnerLog->Output("Error publishing to workshop - error code %d\n", result.m_eResult);
  } else {
    g_RunnerLog->Output("workshop publish success\n");
  }
  // Cleared on success and failure alike, or every later publish would be refused as still in
  // progress.
  g_cloud.publishInProgress = false;
}

// A share of the publish under way: the last one to answer publishes, unless one failed.
void OnPublishShare(const RemoteStorageFileShareResult_t& result, bool ioFailure) {
  if (ioFailure) {
    g_RunnerLog->Output("File share failed: IO Failure\n");
    // The failure is only remembered here, as the other share may still be on its way and has to
    // be counted too.
    g_cloud.shareFailed = true;
  } else if (result.m_eResult != kSteamResultOK) {
    g_RunnerLog->Output("File share failed with error: %d\n", result.m_eResult);
    g_cloud.shareFailed = true;
  } else {
    g_RunnerLog->Output("File share success\n");
  }
  // With a file and a preview the count starts at 2: the first answer makes it 1 and leaves, the
  // second makes it 0 and goes on to publish.
  if (--g_cloud.sharesOutstanding > 0) return;
  if (g_cloud.shareFailed || !Cloud()) {
    g_cloud.publishInProgress = false;
    return;
  }
  // This runs in a later callback, when the script's pointers may be gone, so the texts come from
  // the copies in g_cloud.
  const SteamAPICall_t call =
      Cloud()->PublishWorkshopFile(g_cloud.file.c_str(), g_cloud.preview.c_str(), Steam_AppId(), g_cloud.title.c_str(),
                                   g_cloud.description.c_str(), 0, nullptr, 0);
  if (call == 0) {
    g_cloud.publishInProgress = false;  // no result will come
    return;
  }
  // One publishResult object serves each publish in turn, which fits the rule of one publish at a
  // time.
  g_cloud.publishResult->Set(call);
}

// True promises one later OnPublishShare call, so the caller must raise sharesOutstanding once for
// each true. The caller must also have checked Cloud().
bool ShareForPublish(const char* name) {
  const SteamAPICall_t call = Cloud()->FileShare(name);
  if (call == 0) return false;
  Steam_OnResult<RemoteStorageFileShareResult_t>(call, OnPublishShare);
  return true;
}

}  // namespace

void Steam_RemoteStorage_Init() {
  g_cloud.publishResult = std::make_unique<SteamCallResult<RemoteStoragePublishFileResult_t>>(OnPublished);
  g_cloud.publishInProgress = false;
}

void Steam_RemoteStorage_Shutdown() {
  g_cloud.publishResult.reset();
  // A fresh module drops the stored texts, the share count and the flags together, so nothing of
  // an old publish is carried into the next init.
  g_cloud = RemoteStorageModule{};
}

double SteamCloud_EnabledForApp() { return Cloud() && Cloud()->IsCloudEnabledForApp() ? 1.0 : 0.0; }
double SteamCloud_EnabledForAccount() { return Cloud() && Cloud()->IsCloudEnabledForAccount() ? 1.0 : 0.0; }
double SteamCloud_Persisted(const char* name) { return Cloud() && Cloud()->FilePersisted(CloudName(name)) ? 1.0 : 0.0; }

// The answer is the total or the free bytes. A failed query also gives 0, so 0 does not prove that
// the cloud is full.
double SteamCloud_Quota(bool total) {
  int32_t all = 0, available = 0;
  if (!Cloud() || !Cloud()->GetQuota(&all, &available)) return 0.0;
  return total ? all : available;
}

namespace {

// Shared end of both write functions: the old entry is forgotten, the bytes are written, and only
// a successful write gets its sync platforms set. The name must not be null.
double WriteCloudBytes(const char* name, const void* bytes, int32_t size) {
  if (!Cloud()) return 0.0;
  Cloud()->FileForget(name);
  if (!Cloud()->FileWrite(name, bytes, size)) return 0.0;
  Cloud()->SetSyncPlatforms(name, kAllPlatforms);
  return 1.0;
}

}  // namespace

double SteamCloud_Write(const char* name, const char* text, int32_t size) {
  const char* bytes = text ? text : "";
  // Never read past the text: the size is cut to its length.
  const int32_t length = int32_t(std::min<size_t>(std::strlen(bytes), INT32_MAX));
  // For "hello" a size of 10 is cut to 5, 3 stays 3 and -1 becomes 0.
  return WriteCloudBytes(CloudName(name), bytes, std::clamp(size, 0, length));
}

double SteamCloud_WriteFile(const char* name, const char* localFile) {
  const char* local = localFile ? localFile : "";
  char path[kLocalPathBytes] = {};
  // The save area wins over the bundle: the second half runs only if the first fails, and path
  // holds the result of the half that succeeded.
  const bool found = (LoadSave_SaveFileExists(local) && LoadSave_ResolveSavePath(path, sizeof path, local)) ||
                     (LoadSave_BundleFileExists(local) && LoadSave_ResolveBundlePath(path, sizeof path, local));
  if (!found) {
    g_RunnerLog->Output("Failed to find local file %s\n", local);
    return 0.0;
  }
  // Binary mode stops newline translation on Windows, which would change the bytes.
  FILE* file = File_OpenUTF8(path, "rb");
  if (!file) {
    g_RunnerLog->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return 0.0;
  }
  std::vector<char> bytes;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long length = std::ftell(file);
    // ftell gives -1 on failure, which the lower bound rejects along with an empty file. The upper
    // bound exists because the cloud write takes a 32-bit size.
    if (length > 0 && length <= INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0) {
      bytes.resize(size_t(length));
      // Trims the buffer to what was really read: if 100 bytes were expected and 80 arrived, 80
      // are written.
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    }
  }
  std::fclose(file);
  return WriteCloudBytes(CloudName(name), bytes.data(), int32_t(bytes.size()));
}

// An empty string stands for no Steam, a missing file, an empty file and a failed read alike; only
// the missing file is logged.
std::string SteamCloud_Read(const char* name) {
  if (!Cloud()) return "";
  if (!Cloud()->FileExists(CloudName(name))) {
    g_RunnerLog->Output("File read failed: file does not exist\n");
    return "";
  }
  const int32_t size = Cloud()->GetFileSize(CloudName(name));
  if (size <= 0) return "";
  // The extra byte stays zero, so building the string below stops inside the block even if the
  // file holds no zero byte.
  std::vector<char> block(size_t(size) + 1, '\0');
  // A short read is treated as a failure, so a script does not get half a file as if it were
  // whole.
  if (Cloud()->FileRead(CloudName(name), block.data(), size) != size) return "";
  return std::string(block.data());  // up to the first zero byte
}

double SteamCloud_Delete(const char* name) { return Cloud() && Cloud()->FileDelete(CloudName(name)) ? 1.0 : 0.0; }
double SteamCloud_Exists(const char* name) { return Cloud() && Cloud()->FileExists(CloudName(name)) ? 1.0 : 0.0; }
double SteamCloud_Size(const char* name) { return Cloud() ? Cloud()->GetFileSize(CloudName(name)) : 0.0; }

// 1.0 says only that the share was requested. How it ended is written to the log when Steam
// answers.
double SteamCloud_Share(const char* name) {
  if (!Cloud()) return 0.0;
  if (!Steam_LoggedOn()) {
    g_RunnerLog->Output("File share failed: must be logged on\n");
    return 0.0;
  }
  if (!Cloud()->FileExists(CloudName(name))) {
    g_RunnerLog->Output("File share failed: \"%s\" does not exist, must write first\n", CloudName(name));
    return 0.0;
  }
  g_RunnerLog->Output("Uploading %s to cloud...\n", CloudName(name));
  const SteamAPICall_t call = Cloud()->FileShare(CloudName(name));
  Steam_OnResult<RemoteStorageFileShareResult_t>(
      call, [](const RemoteStorageFileShareResult_t& result, bool ioFailure) {
        if (ioFailure) {
          g_RunnerLog->Output("File share failed : IO Failure\n");
        } else if (result.m_eResult != kSteamResultOK) {
          g_RunnerLog->Output("File share failed with error: %d\n", result.m_eResult);
        } else {
          g_RunnerLog->Output("File share success\n");
        }
      });
  return 1.0;
}

double SteamCloud_Publish(const char* file, const char* preview, const char* title, const char* description) {
  if (!Cloud() || !g_cloud.publishResult) return 0.0;
  if (g_cloud.publishInProgress) {
    g_RunnerLog->Output("Workshop publish already in progress...\n");
    return 0.0;
  }
  const char* fileName = CloudName(file);
  const char* previewName = CloudName(preview);
  if (!Cloud()->FileExists(fileName)) {
    g_RunnerLog->Output("Write file \"%s\" to remote storage first\n", fileName);
    return 0.0;
  }
  // An empty preview name means no preview, so it is neither looked up nor shared. CloudName has
  // turned null into "", which makes reading the first character valid.
  if (*previewName && !Cloud()->FileExists(previewName)) {
    g_RunnerLog->Output("Write file \"%s\" to remote storage first\n", previewName);
    return 0.0;
  }
  if (!Steam_LoggedOn()) {
    g_RunnerLog->Output("Workshop publish error - user must be logged on\n");
    return 0.0;
  }
  g_RunnerLog->Output("workshop publish - uploading to cloud...\n");
  g_cloud.file = fileName;
  g_cloud.preview = previewName;
  g_cloud.title = title ? title : "";
  g_cloud.description = description ? description : "";
  // Both fields must be reset before the shares start, or a failure from the last publish would
  // stop this one.
  g_cloud.shareFailed = false;
  g_cloud.sharesOutstanding = 0;
  // A share whose call gave no handle will never answer: it counts as failed.
  if (ShareForPublish(fileName)) {
    ++g_cloud.sharesOutstanding;
  } else {
    g_cloud.shareFailed = true;
  }
  if (*previewName) {
    if (ShareForPublish(previewName)) {
      ++g_cloud.sharesOutstanding;
    } else {
      g_cloud.shareFailed = true;
    }
  }
  // If the file's share starts and the preview's does not, one answer is awaited and 1.0 is
  // returned, but shareFailed makes OnPublishShare drop the publish. If neither starts, the count
  // is 0 and a new publish may be tried at once.
  g_cloud.publishInProgress = g_cloud.sharesOutstanding > 0;
  return g_cloud.publishInProgress ? 1.0 : 0.0;
}
