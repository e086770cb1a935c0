#pragma once
// The registrars of the built-in areas without a module of their own: a registrar adds its area's
// built-ins to the built-in function table in their fixed order when the start-up's registration
// step calls it. Every row holds its body; a built-in of another platform's service (consoles,
// stores, push notifications) answers as absent, the value scripts test for "not here".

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
