#pragma once
// What the audio tests share: a log of their own to read back, and players loaded from
// samples made in the test.

#include "TestEnv.h"
#include "WavBytes.h"
#include "uAppPaths.h"
#include "uDateTime.h"
#include "uLogger.h"
#include "uPlayerContext.h"

#include <QFile>
#include <QStringList>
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

// Makes the AAC encoder's library unavailable while it lives: a library under its name beside
// the program that loads but lacks the AAC entry points.
class TAacLibraryAbsent {
public:
  TAacLibraryAbsent()
  {
    const QString folder = NewTempFolder(QStringLiteral("install"));
    for (const QString &dir : {QStringLiteral("/usr/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib/aarch64-linux-gnu"),
                               QStringLiteral("/usr/lib")})
      if (QFile::copy(dir + QStringLiteral("/libmp3lame.so.0"), folder + QStringLiteral("/libfdk-aac.so.2")))
        break;
    SetAppInstallFolderOverride(folder);
  }
  ~TAacLibraryAbsent() { SetAppInstallFolderOverride(QString()); }
  TAacLibraryAbsent(const TAacLibraryAbsent &) = delete;
  TAacLibraryAbsent &operator=(const TAacLibraryAbsent &) = delete;
};

} // namespace tarvo::test
