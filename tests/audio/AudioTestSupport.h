#pragma once
// What the audio tests share: a log of their own to read back, and players loaded from
// samples made in the test.

#include "TestEnv.h"
#include "WavBytes.h"
#include "uAppPaths.h"
#include "uDateTime.h"
#include "uEncoderLibraries.h"
#include "uLogger.h"
#include "uPlayerContext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace tarvo::test {

// A private data root and a standing clock while it lives, so a test reads exactly the log
// lines its own code wrote.
class TAudioTestLog {
public:
  TAudioTestLog() : FClock(TDateTime::FromParts(2024, 3, 4, 10, 0)), FClockScope(&FClock) {}

  // The messages of the log's lines (after "[area] "), in order.
  QStringList Messages() const
  {
    QFile file(CurrentLogFileName());
    if (!file.open(QIODevice::ReadOnly))
      return {};
    QStringList messages;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
      const qsizetype at = line.indexOf(QStringLiteral("] "));
      messages.append(at < 0 ? line : line.mid(at + 2));
    }
    return messages;
  }
  // The messages without the sound library's own start and end lines.
  QStringList OwnMessages() const
  {
    QStringList messages = Messages();
    messages.removeAll(QStringLiteral("PortAudio initialized."));
    messages.removeAll(QStringLiteral("PortAudio terminating."));
    return messages;
  }
  int Count(const QString &AMessage) const { return static_cast<int>(Messages().count(AMessage)); }
  // The whole line of the first message that equals AMessage, or "".
  QString LineOf(const QString &AMessage) const
  {
    QFile file(CurrentLogFileName());
    if (!file.open(QIODevice::ReadOnly))
      return {};
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n")))
      if (line.endsWith(QStringLiteral("] ") + AMessage))
        return line;
    return {};
  }

private:
  TScopedDataRoot FRoot;
  TFixedClock FClock;
  TScopedClock FClockScope;
};

// A WAV file of the given samples in a fresh temporary folder.
inline QString WriteTempWav(const std::vector<std::int16_t> &ASamples, int AChannels, std::uint32_t ASampleRate)
{
  const QString name = NewTempFolder(QStringLiteral("wav")) + QStringLiteral("/sound.wav");
  EXPECT_TRUE(WriteBytes(name, Pcm16Wav(ASamples, AChannels, ASampleRate)));
  return name;
}

// A player holding the given samples, started at frame 0.
class TLoadedPlayer : public TPlayerContext {
public:
  TLoadedPlayer(const std::vector<std::int16_t> &ASamples, int AChannels, std::uint32_t ASampleRate = 44100)
  {
    EXPECT_TRUE(LoadWav(WriteTempWav(ASamples, AChannels, ASampleRate)));
    Start();
  }
};

// What the PulseAudio test server's null sink plays, captured from its monitor with parec as
// 16-bit samples at 44100 Hz. Started before the sound so that the sound's start is in it.
class TSinkCapture {
public:
  explicit TSinkCapture(int AChannels) : FBytesPerSecond(2 * AChannels * 44100)
  {
    FProcess.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=vsink.monitor"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=44100"), QStringLiteral("--channels=%1").arg(AChannels),
                    QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
    if (!FProcess.waitForStarted(10000))
      FError = FProcess.errorString();
    else if (!FProcess.waitForReadyRead(10000))
      FError = QStringLiteral("the monitor delivers nothing");
  }
  ~TSinkCapture()
  {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  // Empty when the capture runs.
  const QString &Error() const { return FError; }

  // Captures until AFinished() is true and a second more has arrived (what the device's
  // buffer still held when the mix finished). False when it never became true; the deadline
  // only bounds a broken set-up.
  bool CaptureUntil(const std::function<bool()> &AFinished)
  {
    QElapsedTimer deadline;
    deadline.start();
    qint64 bytesAtEnd = -1;
    while (deadline.elapsed() < 60000) {
      FProcess.waitForReadyRead(200);
      FBytes += FProcess.readAllStandardOutput();
      if (bytesAtEnd < 0 && AFinished())
        bytesAtEnd = FBytes.size();
      if (bytesAtEnd >= 0 && FBytes.size() > bytesAtEnd + FBytesPerSecond)
        return true;
    }
    return false;
  }
  // The interleaved samples captured so far.
  std::vector<std::int16_t> Samples() const
  {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(FBytes.size()) / 2);
    std::memcpy(samples.data(), FBytes.constData(), samples.size() * 2);
    return samples;
  }

private:
  qint64 FBytesPerSecond;
  QProcess FProcess;
  QString FError;
  QByteArray FBytes;
};

// Makes the AAC encoder's library unavailable while it lives: the encoder libraries are
// looked for in a folder of the test's own that holds the MP3 library (a link to the
// system's) but not the AAC one.
class TAacLibraryAbsent {
public:
  TAacLibraryAbsent()
  {
    const QString folder = NewTempFolder(QStringLiteral("encoders"));
    for (const QString &dir : {QStringLiteral("/usr/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib/aarch64-linux-gnu"),
                               QStringLiteral("/usr/lib")})
      if (QFile::exists(dir + QStringLiteral("/libmp3lame.so.0")) &&
          QFile::link(dir + QStringLiteral("/libmp3lame.so.0"), folder + QStringLiteral("/libmp3lame.so.0")))
        break;
    SetEncoderLibraryFolderOverride(folder);
  }
  ~TAacLibraryAbsent() { SetEncoderLibraryFolderOverride(QString()); }
  TAacLibraryAbsent(const TAacLibraryAbsent &) = delete;
  TAacLibraryAbsent &operator=(const TAacLibraryAbsent &) = delete;
};

} // namespace tarvo::test
