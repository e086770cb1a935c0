#pragma once
// Reads skeleton documents into SkeletonData, making attachments through an AttachmentLoader;
// the atlas loader finds each attachment's image region in a texture atlas. Documents are
// untrusted: every index they give is checked, and a fault is an error naming the item.
#include <cstdint>
#include <memory>
#include <string>

#include "Files/Skeleton/Extension.h"
#include "Files/Skeleton/SkeletonData.h"

struct Atlas;
struct Skin;

// Makes attachments for the reader; error is set when it refuses one.
class AttachmentLoader {
 public:
  virtual ~AttachmentLoader() = default;
  // Null with an error set fails the read; null without one skips the entry.
  virtual std::unique_ptr<Attachment> NewAttachment(Skin* skin, int32_t type, const char* name, const char* path) = 0;
  std::string error;  // message and detail of the last refusal, cleared at each call
};

class AtlasAttachmentLoader : public AttachmentLoader {
 public:
  explicit AtlasAttachmentLoader(const Atlas* atlas) : atlas_(atlas) {}
  std::unique_ptr<Attachment> NewAttachment(Skin* skin, int32_t type, const char* name, const char* path) override;

 private:
  const Atlas* atlas_;
};

struct SkeletonJson : ExtensionAllocated {
  float scale = 1;  // multiplies every length, position and size read
  std::unique_ptr<AttachmentLoader> loader;
  std::string error;  // the last read's fault, at most kSkeletonErrorLength bytes
};

constexpr size_t kSkeletonErrorLength = 255;

SkeletonJson* SkeletonJson_Create(const Atlas* atlas);
void SkeletonJson_Free(SkeletonJson* reader);
// Null on failure, with reader->error saying why. A fault inside one animation drops only it.
SkeletonData* SkeletonJson_ReadSkeletonData(SkeletonJson* reader, const char* text);
SkeletonData* SkeletonJson_ReadSkeletonDataFile(SkeletonJson* reader, const char* path);
