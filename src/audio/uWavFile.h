#pragma once
// Reading a sound file for a player, on any thread. Only a regular file is opened: a named
// pipe or a device could keep the reader waiting for ever, and a folder holds no sound.

#include "uWavLoader.h"

#include <QString>

namespace tarvo {

enum TWavFileResult {
  wfrRead,       // AOut holds the sound
  wfrMissing,    // no such file
  wfrRefused,    // not a regular file, or not a WAV file the loader takes (see ReadWavPcm16)
  wfrCannotOpen, // it exists but cannot be opened (permissions, a damaged disk)
};

// Reads AFileName into AOut. Anything but wfrRead leaves AOut empty and says why in AReason,
// a sentence that names the file.
TWavFileResult ReadWavFile(const QString &AFileName, TWavPcm16 &AOut, QString &AReason);

} // namespace tarvo
