#pragma once
// The CD built-ins' operations and "MCI_command", over the MCI layer: fixed command texts to the
// "cdaudio" device (which has no drive on this platform, so every query answers 0 and no play
// is sent) and a script's own command text. Main thread only.
#include <cstdint>
#include <string>

void Cd_Init();
bool Cd_Present();
int32_t Cd_Number();
bool Cd_Playing();
bool Cd_Paused();
int32_t Cd_Track();
int32_t Cd_Length();
int32_t Cd_TrackLength(int32_t track);
int32_t Cd_Position();
int32_t Cd_TrackPosition();
void Cd_Play(int32_t first, int32_t last);
void Cd_Stop();
void Cd_Pause();
void Cd_Resume();
void Cd_SetPosition(int32_t ms);
void Cd_SetTrackPosition(int32_t ms);
void Cd_OpenDoor();
void Cd_CloseDoor();
// Sends the text as it is; MCI's answer, empty when there is none or the command failed.
std::string Mci_Command(const char* command);
