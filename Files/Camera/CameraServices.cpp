/*
 * Tells drawing whether the camera active right now permits plain rectangle shortcuts.
 */
#include "Files/Camera/CameraServices.h"

#include "Files/Camera/Camera.h"

bool Camera_ActiveIsPlain2D() {
  const CCamera* const camera = g_CameraManager.GetActiveCamera();
  return camera == nullptr || camera->Is2D();
}
