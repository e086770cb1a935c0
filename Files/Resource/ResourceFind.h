#pragma once
// Name lookups of the resource tables that constant resolution consults (exact names; the
// resource's index or -1), each found in its own module (Files/Sprite, Files/Sound,
// Files/Background, Files/Path, Files/Font, Files/Timeline, Files/Shader).

int Sprite_Find(const char* name);
int Sound_Find(const char* name);  // the legacy sound table, Files/Sound/Sound_Main.cpp
int Audio_Find(const char* name);  // Files/Sound/Audio_Main.cpp
int Background_Find(const char* name);
int Path_Find(const char* name);
int Font_Find(const char* name);
int TimeLine_Find(const char* name);
int Shader_Find(const char* name);
