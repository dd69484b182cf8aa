#pragma once
// Reading a sound file for a player, on any thread, and asking whether a player can play one.
// Only a regular file is opened: a named pipe or a device could keep the reader waiting for
// ever, and a folder holds no sound.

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

// Whether a player can load AFileName, asked of its header alone (the samples are not read):
// the same verdict and the same reason as ReadWavFile, so the import can refuse a file the
// player would refuse, with the player's reason.
bool CanPlayWavFile(const QString &AFileName, QString &AReason);

} // namespace tarvo
