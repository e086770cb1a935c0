#include "Files/Function/Function_Registrars.h"

#include "Files/Camera/CameraFunctions.h"
#include "Files/Function/Function_Date.h"
#include "Files/Function/Function_Graphics_Colour.h"
#include "Files/Shader/Shader.h"
#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() {
  NotBuilt_Say("BUILTINS",
               "the built-in library of the game, graphics, action, resource, interaction, 3D, miscellaneous, "
               "gamepad, vertex, shader, layer and camera areas",
               "only the parts of them that exist are registered");
}
}  // namespace

void InitGameFunctions() { SayNotBuilt(); }

void InitGraphicFunctions() {
  SayNotBuilt();
  Function_Graphics_Colour_Register();
}

void InitInteractionFunctions() { SayNotBuilt(); }
void Init3DFunctions() { SayNotBuilt(); }

void InitMiscFunctions() {
  SayNotBuilt();
  Function_Date_Init();
}

void InitGamepadFunctions() { SayNotBuilt(); }
void InitVertexFunctions() { SayNotBuilt(); }
void InitShaderFunctions() { Shader_RegisterFunctions(); }
void InitVertexFormatFunctions() { SayNotBuilt(); }
void InitPushNotificationFunctions() { SayNotBuilt(); }
void InitLiveTileFunctions() { SayNotBuilt(); }
void InitLayerFunctions() { SayNotBuilt(); }
void InitCameraFunctions() { Camera_AddFunctions(); }
