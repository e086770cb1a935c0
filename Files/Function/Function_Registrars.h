#pragma once
// The registrars of the built-in areas that are not built yet, in one place until each area is:
// a registrar adds its area's built-ins to the built-in function table in their fixed order when
// the start-up's registration step calls it. Each one registers what of its area already exists
// (the colour built-ins of the graphics library, the date built-ins of the miscellaneous
// library) and says once on stderr that the rest is missing.

void InitGameFunctions();
void InitGraphicFunctions();
void InitActionFunctions();
void InitResourceFunctions();
void InitInteractionFunctions();
void Init3DFunctions();
void InitMiscFunctions();
void InitGamepadFunctions();
void InitBufferFunctions();
void InitVertexFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
void InitPushNotificationFunctions();
void InitLiveTileFunctions();
void InitLayerFunctions();
void InitCameraFunctions();
