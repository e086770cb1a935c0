/*
 * Hands registration of the shader and camera built-ins to their own modules.
 */
#include "Files/Function/Function_Registrars.h"

#include "Files/Camera/CameraFunctions.h"
#include "Files/Shader/Shader.h"

void InitShaderFunctions() { Shader_RegisterFunctions(); }
void InitCameraFunctions() { Camera_AddFunctions(); }
