#pragma once
// The bodies of the action library that its registration table (Function_Action.cpp) names from
// its neighbour files: the displays, drawing, sounds, particles and resource replacements
// (Function_Action_Display.cpp). Each reads exactly its registered arguments (the table pads a
// short list). Main thread only.
#include "Files/Code/Function.h"

#define ACTION_BODY(name) void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

// Messages, windows and files.
ACTION_BODY(F_ActionMessage);
ACTION_BODY(F_ActionShowInfo);
ACTION_BODY(F_ActionShowVideo);
ACTION_BODY(F_ActionIfQuestion);
ACTION_BODY(F_ActionWebpage);
ACTION_BODY(F_ActionSetCursor);
ACTION_BODY(F_ActionFullscreen);
ACTION_BODY(F_ActionSnapshot);
ACTION_BODY(F_ActionReplaceSprite);
ACTION_BODY(F_ActionReplaceSound);
ACTION_BODY(F_ActionReplaceBackground);
// Sounds and CD audio.
ACTION_BODY(F_ActionSound);
ACTION_BODY(F_ActionEndSound);
ACTION_BODY(F_ActionIfSound);
ACTION_BODY(F_ActionCdPlay);
ACTION_BODY(F_ActionCdStop);
ACTION_BODY(F_ActionCdPause);
ACTION_BODY(F_ActionCdResume);
ACTION_BODY(F_ActionCdPresent);
ACTION_BODY(F_ActionCdPlaying);
// Particles.
ACTION_BODY(F_ActionPartSystCreate);
ACTION_BODY(F_ActionPartSystDestroy);
ACTION_BODY(F_ActionPartSystClear);
ACTION_BODY(F_ActionPartTypeCreateOld);
ACTION_BODY(F_ActionPartTypeCreate);
ACTION_BODY(F_ActionPartTypeColour);
ACTION_BODY(F_ActionPartTypeLife);
ACTION_BODY(F_ActionPartTypeSpeed);
ACTION_BODY(F_ActionPartTypeGravity);
ACTION_BODY(F_ActionPartTypeSecondary);
ACTION_BODY(F_ActionPartEmitCreate);
ACTION_BODY(F_ActionPartEmitDestroy);
ACTION_BODY(F_ActionPartEmitBurst);
ACTION_BODY(F_ActionPartEmitStream);
ACTION_BODY(F_ActionEffect);
// Drawing.
ACTION_BODY(F_ActionDrawScore);
ACTION_BODY(F_ActionDrawLife);
ACTION_BODY(F_ActionDrawLifeImages);
ACTION_BODY(F_ActionDrawHealth);
ACTION_BODY(F_ActionHighscoreShow);
ACTION_BODY(F_ActionDrawSprite);
ACTION_BODY(F_ActionDrawBackground);
ACTION_BODY(F_ActionDrawText);
ACTION_BODY(F_ActionDrawTextTransformed);
ACTION_BODY(F_ActionDrawVariable);
ACTION_BODY(F_ActionDrawRectangle);
ACTION_BODY(F_ActionDrawGradientHor);
ACTION_BODY(F_ActionDrawGradientVert);
ACTION_BODY(F_ActionDrawEllipse);
ACTION_BODY(F_ActionDrawEllipseGradient);
ACTION_BODY(F_ActionDrawLine);
ACTION_BODY(F_ActionDrawArrow);
ACTION_BODY(F_ActionColour);
ACTION_BODY(F_ActionFont);

#undef ACTION_BODY
