#pragma once
// The media layer of the library tools: the external converter ("ffmpeg") that turns any
// audio file into the station's 16-bit PCM WAV, the length of a media file (WAV: its header;
// anything else: "ffprobe"), and the byte copy of a WAV file into the media folder.
//
// Every call here is synchronous and touches no window: a dialog runs it on a worker while
// it waits (RunWhileWindowWaits). Programs are started with an argument list, never through
// a shell.
//
// A file written into the media folder never appears half-written: it is written to a
// temporary file in the destination's folder and renamed over the destination only when it
// is complete. A failure (the converter's exit status, a full disk) removes the temporary
// file and leaves the destination as it was.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace tarvo {

inline const QString FFMPEG_PROGRAM_NAME = QStringLiteral("ffmpeg");
inline const QString FFPROBE_PROGRAM_NAME = QStringLiteral("ffprobe");

// A helper program beside the running program when that file exists, else the bare name,
// which the process start resolves through PATH.
QString HelperProgramPath(const QString &AName);
QString ImportUtilFfmpegPath();
QString ImportUtilFfprobePath();

// The converter's arguments for one conversion: 16-bit PCM, 44100 Hz, stereo.
QStringList ConverterArguments(const QString &ASource, const QString &ADest);

// Converts ASource into the WAV file ADest (replaced when it exists). Throws ETarvoError
// "Could not start ffmpeg. ..." when the converter does not start, "ffmpeg could not convert
// "name"." when it ends with a status other than 0 (or crashes), or a sentence naming the
// file when the result cannot be put in place.
void ImportUtilConvertToWav(const QString &ASource, const QString &ADest);

// Copies ASource byte for byte over ADest. Nothing happens when both name the same file (by
// device and inode). Throws ETarvoError with a sentence naming the file that failed.
void ImportUtilCopyFileBytes(const QString &ASource, const QString &ADest);

// The playing length of a media file in milliseconds, -1 when none can be had (no file, not
// media, no "ffprobe"). A ".wav" file is measured from its header (data bytes over bytes per
// second); any other file, and a WAV whose header does not read, by "ffprobe".
std::int64_t MediaDurationMs(const QString &AFileName);
// The length of a WAV file from its header, -1 when the header does not read.
std::int64_t WavHeaderDurationMs(const QString &AFileName);
// Whole seconds of a length in milliseconds: 0 for none, else rounded (ties to even), at
// least 1 (400 ms -> 1, 1500 ms -> 2, 2500 ms -> 2).
int DurationMsToWholeSec(std::int64_t AMs);
// Whole seconds of MediaDurationMs; 0 when no length can be had.
int ImportUtilAudioDurationSec(const QString &AFileName);

// Puts the finished file AFrom in place of ATo in one step (both in one folder), so a reader
// sees either the old file or the whole new one. Throws ETarvoError naming ATo.
void RenameFileOver(const QString &AFrom, const QString &ATo);

// True when the extension of AFileName is ".wav" in any case.
bool HasWavExtension(const QString &AFileName);

} // namespace tarvo
