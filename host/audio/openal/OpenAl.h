#pragma once
// The OpenAL 1.1 calls the engine makes on sources and buffers, and freealut's buffer making
// from file images, whichever back end of host/audio/AudioDevice.h is open: every back end is
// OpenAL Soft with a current context. The engine reaches AL through this header only.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>
