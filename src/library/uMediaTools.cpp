/*
 * Runs the external ffmpeg and ffprobe helpers and reads WAV headers in order to convert audio
 * into 16-bit stereo 44100 Hz WAV, copy files and measure playing length. Conversion and copying
 * both write beside the destination and only then put the result in place, either a temporary file
 * renamed over it or a QSaveFile commit, so a failure throws ETarvoError and leaves the
 * destination unchanged. MediaDurationMs tries the header first for .wav names and falls back to
 * ffprobe, whose answer in seconds is rounded to milliseconds. DurationMsToWholeSec then turns
 * those milliseconds into whole seconds.
 */
#include "uMediaTools.h"

#include "uAppPaths.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uTextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>
#include <sys/stat.h>

namespace tarvo {

namespace {

const QString LOG_AREA = QStringLiteral("app");

// The last characters of a helper program's error output, for the log.
QString OutputTail(const QByteArray &AOutput)
{
  // Only the last 400 bytes of the error output are kept, with line breaks turned into " | " so
  // the log entry stays on one line.
  constexpr int TAIL_CHARS = 400;
  return ReplaceCrLf(TrimText(QString::fromUtf8(AOutput.right(TAIL_CHARS))), QStringLiteral(" | "));
}

// Two paths that reach one file, such as a link and its target, count as the same; if either stat
// fails, for example because the destination does not exist yet, they count as different.
bool SameFile(const QString &A, const QString &B)
{
  struct stat sa {};
  struct stat sb {};
  if (::stat(QFile::encodeName(A).constData(), &sa) != 0 || ::stat(QFile::encodeName(B).constData(), &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Little-endian regardless of the host's byte order: the bytes 10 00 00 00 give 16.
std::uint32_t ReadLe32(const char *P)
{
  const auto *u = reinterpret_cast<const unsigned char *>(P);
  return std::uint32_t(u[0]) | (std::uint32_t(u[1]) << 8) | (std::uint32_t(u[2]) << 16) | (std::uint32_t(u[3]) << 24);
}

} // namespace

void RenameFileOver(const QString &AFrom, const QString &ATo)
{
  // A rename within one file system replaces the target in a single step; any failure throws with
  // the target's name.
  if (std::rename(QFile::encodeName(AFrom).constData(), QFile::encodeName(ATo).constData()) != 0)
    throw ETarvoError(QStringLiteral("Could not write the file ") + ATo + QStringLiteral("."));
}

QString HelperProgramPath(const QString &AName)
{
  // The install folder is joined directly to the name, with no separator added here.
  const QString besideProgram = AppInstallFolder() + AName;
  if (QFileInfo(besideProgram).isFile())
    return besideProgram;
  // The bare name is left for QProcess to find on PATH.
  return AName;
}

QString ImportUtilFfmpegPath() { return HelperProgramPath(FFMPEG_PROGRAM_NAME); }

QString ImportUtilFfprobePath() { return HelperProgramPath(FFPROBE_PROGRAM_NAME); }

QStringList ConverterArguments(const QString &ASource, const QString &ADest)
{
  // -y lets ffmpeg overwrite the temporary file that already exists; -vn drops any video stream.
  return {QStringLiteral("-y"),   QStringLiteral("-i"),        ASource,
          QStringLiteral("-vn"),  QStringLiteral("-acodec"),   QStringLiteral("pcm_s16le"),
          QStringLiteral("-ar"),  QStringLiteral("44100"),     QStringLiteral("-ac"),
          QStringLiteral("2"),    ADest};
}

void ImportUtilConvertToWav(const QString &ASource, const QString &ADest)
{
  // The converter writes a temporary ".wav" beside the destination (the name's extension
  // chooses its output format); only a complete result replaces the destination.
  const QString folder = QFileInfo(ADest).absolutePath();
  // XXXXXX becomes a unique part; creating the file in the destination's folder keeps the later
  // rename within one file system.
  QTemporaryFile temp(folder + QStringLiteral("/.tarvo-convert-XXXXXX.wav"));
  if (!temp.open())
    throw ETarvoError(QStringLiteral("Could not write the file ") + ADest + QStringLiteral(": ") + temp.errorString());
  const QString tempName = temp.fileName();
  // Closed but not removed: temp still owns the name and deletes the file if anything below throws
  // before the rename.
  temp.close();

  QProcess proc;
  proc.setProgram(ImportUtilFfmpegPath());
  proc.setArguments(ConverterArguments(ASource, tempName));
  proc.setStandardInputFile(QProcess::nullDevice());
  proc.setStandardOutputFile(QProcess::nullDevice());
  proc.start();
  if (!proc.waitForStarted(-1))
    throw ETarvoError(QStringLiteral("Could not start ffmpeg. Put ffmpeg beside tarvo or add it to PATH. ") +
                      proc.errorString());
  // Waits with no time limit; standard error is read only after ffmpeg has ended.
  proc.waitForFinished(-1);
  const QByteArray errors = proc.readAllStandardError();
  // A crash or any non-zero exit throws, and temp removes the partial file as it goes out of
  // scope.
  if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
    LogWarn(LOG_AREA, QStringLiteral("ffmpeg failed on ") + ASource + QStringLiteral(" (exit ") +
                          QString::number(proc.exitCode()) + QStringLiteral("): ") + OutputTail(errors));
    throw ETarvoError(QStringLiteral("ffmpeg could not convert \"") + QFileInfo(ASource).fileName() +
                      QStringLiteral("\"."));
  }
  // The result is made readable to group and others, rather than keeping the owner-only mode of a
  // temporary file.
  QFile::setPermissions(tempName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
  RenameFileOver(tempName, ADest);
  // After the rename the temporary name no longer exists, so temp must not try to remove it.
  temp.setAutoRemove(false);
}

void ImportUtilCopyFileBytes(const QString &ASource, const QString &ADest)
{
  // Copying a file onto itself does nothing.
  if (SameFile(ASource, ADest))
    return;
  QFile source(ASource);
  if (!source.open(QIODevice::ReadOnly))
    throw ETarvoError(QStringLiteral("Could not read the file ") + ASource + QStringLiteral(": ") +
                      source.errorString());
  // Unbuffered, so that every write reaches the file at once and a failing one is seen here:
  // a short write (a full disk) does not count as an error by itself, and a commit after it
  // would put a cut-off file in place.
  QSaveFile dest(ADest);
  const auto writeFailed = [&] {
    const QString reason = dest.errorString();
    dest.cancelWriting();
    return ETarvoError(QStringLiteral("Could not write the file ") + ADest + QStringLiteral(": ") + reason);
  };
  if (!dest.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    throw writeFailed();
  constexpr qint64 CHUNK = 1 << 20;
  while (!source.atEnd()) {
    const QByteArray block = source.read(CHUNK);
    // An empty block with an error is a read failure; without an error the loop ends at atEnd.
    if (block.isEmpty() && source.error() != QFileDevice::NoError)
      throw ETarvoError(QStringLiteral("Could not read the file ") + ASource + QStringLiteral(": ") +
                        source.errorString());
    // A write may take fewer bytes than offered, so the loop runs until the block is done; 0 or -1
    // cancels the save file and throws.
    for (qint64 done = 0; done < block.size();) {
      const qint64 n = dest.write(block.constData() + done, block.size() - done);
      if (n <= 0)
        throw writeFailed();
      done += n;
    }
  }
  // Only a complete copy replaces ADest.
  if (!dest.commit())
    throw ETarvoError(QStringLiteral("Could not write the file ") + ADest + QStringLiteral(": ") + dest.errorString());
}

std::int64_t WavHeaderDurationMs(const QString &AFileName)
{
  QFile f(AFileName);
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  const qint64 fileSize = f.size();
  char head[12];
  // The first 12 bytes must be "RIFF", a size and "WAVE".
  if (f.read(head, 12) != 12 || QByteArray(head, 4) != "RIFF" || QByteArray(head + 8, 4) != "WAVE")
    return -1;
  std::uint32_t bytesPerSec = 0;
  qint64 pos = 12;
  // Walks the chunks from byte 12: each has a 4-byte id, a 4-byte little-endian size and a body
  // padded to an even length.
  while (pos + 8 <= fileSize) {
    char chunk[8];
    if (!f.seek(pos) || f.read(chunk, 8) != 8)
      return -1;
    const QByteArray id(chunk, 4);
    const std::uint32_t size = ReadLe32(chunk + 4);
    const qint64 body = pos + 8;
    if (id == "fmt ") {
      char fmt[12];
      // Bytes 8 to 11 of the fmt body hold the average bytes per second; a body shorter than 12
      // bytes is refused.
      if (size < 12 || f.read(fmt, 12) != 12)
        return -1;
      bytesPerSec = ReadLe32(fmt + 8);
    } else if (id == "data") {
      // A data chunk before any fmt chunk, or a rate of 0, cannot be measured.
      if (bytesPerSec == 0)
        return -1;
      // A size that claims more than the file holds (a recording that was cut off, or a
      // streamed header) counts what is there.
      const qint64 dataBytes = std::min<qint64>(size, fileSize - body);
      // 882000 data bytes at 176400 bytes per second give 5000 ms.
      return dataBytes * 1000 / bytesPerSec;
    }
    // An odd size skips one pad byte: a 13-byte chunk at 12 moves on to 12 + 8 + 13 + 1 = 34.
    pos = body + qint64(size) + (size % 2);
  }
  // No data chunk was found before the end of the file.
  return -1;
}

std::int64_t MediaDurationMs(const QString &AFileName)
{
  // Anything other than an existing regular file gets no length, and no process is started.
  if (!QFileInfo(AFileName).isFile())
    return -1;
  if (HasWavExtension(AFileName)) {
    const std::int64_t ms = WavHeaderDurationMs(AFileName);
    // A WAV whose header gives no length falls through to ffprobe.
    if (ms >= 0)
      return ms;
  }
  QProcess proc;
  proc.setProgram(ImportUtilFfprobePath());
  // Asks only for the container's duration, printed as a bare number without a key or wrapper.
  proc.setArguments({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                     QStringLiteral("a:0"), QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                     QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), AFileName});
  proc.setStandardInputFile(QProcess::nullDevice());
  proc.start();
  if (!proc.waitForStarted(-1)) {
    LogWarn(LOG_AREA, QStringLiteral("Could not start ffprobe: ") + proc.errorString());
    return -1;
  }
  proc.waitForFinished(-1);
  if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0)
    return -1;
  double seconds = 0;
  const QString answer = TrimText(QString::fromUtf8(proc.readAllStandardOutput()));
  // Text that is not a number, and a negative or NaN value (NaN fails the >= test), give -1.
  if (!TryStrToFloatDot(answer, seconds) || !(seconds >= 0))
    return -1;
  // Seconds become milliseconds, rounded half to even: 1.5 gives 1500.
  return RoundHalfEven(seconds * 1000.0);
}

int DurationMsToWholeSec(std::int64_t AMs)
{
  // Zero, negative and the -1 of an unknown length all give 0.
  if (AMs <= 0)
    return 0;
  return static_cast<int>(std::max<std::int64_t>(1, RoundHalfEven(double(AMs) / 1000.0)));
}

int ImportUtilAudioDurationSec(const QString &AFileName) { return DurationMsToWholeSec(MediaDurationMs(AFileName)); }

bool HasWavExtension(const QString &AFileName)
{
  return SameTextAscii(QFileInfo(AFileName).suffix(), QStringLiteral("wav"));
}

} // namespace tarvo
