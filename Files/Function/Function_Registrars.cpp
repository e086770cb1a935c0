#include "Files/Function/Function_Registrars.h"

#include "Files/Camera/CameraFunctions.h"
#include "Files/Function/Function_Date.h"
#include "Files/Shader/Shader.h"
#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() {
  NotBuilt_Say("BUILTINS", "the built-in library of the game, action, resource and miscellaneous areas",
               "only the parts of them that exist are registered");
}
}  // namespace

void InitGameFunctions() { SayNotBuilt(); }

void InitActionFunctions() { SayNotBuilt(); }
void InitResourceFunctions() { SayNotBuilt(); }

void InitMiscFunctions() {
  SayNotBuilt();
  Function_Date_Init();
}

void InitShaderFunctions() { Shader_RegisterFunctions(); }
void InitCameraFunctions() { Camera_AddFunctions(); }
