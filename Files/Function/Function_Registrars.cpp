#include "Files/Function/Function_Registrars.h"

#include "Files/Camera/CameraFunctions.h"
#include "Files/Shader/Shader.h"
#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() {
  NotBuilt_Say("BUILTINS", "the built-in library of the action and resource areas",
               "only the parts of them that exist are registered");
}
}  // namespace

void InitActionFunctions() { SayNotBuilt(); }
void InitResourceFunctions() { SayNotBuilt(); }

void InitShaderFunctions() { Shader_RegisterFunctions(); }
void InitCameraFunctions() { Camera_AddFunctions(); }
