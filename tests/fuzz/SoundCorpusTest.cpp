// Replays the sound fuzzer's kept inputs through the WAV, Ogg Vorbis and MP3 paths: each decodes or fails cleanly.
#include <gtest/gtest.h>

#include "Support/CorpusReplay.h"
#include "Support/SoundDecodeRun.h"

namespace {

TEST(SoundCorpusTest, EveryKeptSoundDecodesOrFailsCleanly) { ReplayCorpus(SOUND_CORPUS, SoundDecodeRun_Once); }

}  // namespace
