#include "Files/Graphics_API/EmbeddedImages.h"

#include "Files/Support/NotBuilt.h"

void GR_RegisterEmbeddedImages(const uint8_t* /*table*/) {
  NotBuilt_Say("EMBEDDEDIMAGES", "the embedded image table", "particle shapes and the overlay font have no images");
}
