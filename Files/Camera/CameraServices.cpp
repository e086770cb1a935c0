#include "Files/Camera/CameraServices.h"

#include "Files/Support/NotBuilt.h"

bool Camera_ActiveIsPlain2D() {
  NotBuilt_Say("CAMERA", "the camera manager", "every view is drawn as a plain 2-D view");
  return true;
}
