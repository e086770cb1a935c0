#pragma once
// The camera and view built-ins (camera_create ... camera_get_update_script, view_get_* and
// view_set_*), added to the built-in function table in that order by the camera registrar.

void Camera_AddFunctions();
