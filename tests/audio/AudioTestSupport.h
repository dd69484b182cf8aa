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
#include "uSoundLibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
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
  explicit TSinkCapture(int AChannels, const QString &AMonitor = QStringLiteral("vsink.monitor"))
      : FBytesPerSecond(2 * AChannels * 44100)
  {
    FProcess.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=") + AMonitor, QStringLiteral("--format=s16le"),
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

// A second null sink, SECOND_SINK, on the PulseAudio test server while it lives (the server's
// default sink stays "vsink"). ALSA's settings that name it as the PCM SECOND_SINK_PCM come from
// UseSecondSinkAlsaSettings, which must run before the process first reads ALSA's settings (a
// test program calls it in a static initialiser): "pulse" and "default" then stay two names for
// the default sink, and SECOND_SINK_PCM plays apart from them.
inline const QString SECOND_SINK = QStringLiteral("vsink2");
inline const QString SECOND_SINK_PCM = QStringLiteral("tarvo_second");

inline bool UseSecondSinkAlsaSettings()
{
  static const QByteArray file = QDir::tempPath().toUtf8() + "/tarvo-second-sink-" + QByteArray::number(getpid()) +
                                 ".conf";
  QFile settings(QString::fromUtf8(file));
  if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  settings.write("</usr/share/alsa/alsa.conf>\npcm." + SECOND_SINK_PCM.toUtf8() + " {\n  type pulse\n  device \"" +
                 SECOND_SINK.toUtf8() + "\"\n}\n");
  settings.close();
  qputenv("ALSA_CONFIG_PATH", file);
  std::atexit([] { QFile::remove(QString::fromUtf8(file)); });
  return true;
}

class TSecondSink {
public:
  TSecondSink()
  {
    QProcess load;
    load.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                         QStringLiteral("sink_name=") + SECOND_SINK, QStringLiteral("rate=44100"),
                                         QStringLiteral("channels=2")});
    if (load.waitForFinished(10000) && load.exitCode() == 0)
      FModule = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
    QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("vsink")});
  }
  ~TSecondSink()
  {
    if (!FModule.isEmpty())
      QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), FModule});
  }
  TSecondSink(const TSecondSink &) = delete;
  TSecondSink &operator=(const TSecondSink &) = delete;
  bool Loaded() const { return !FModule.isEmpty(); }

private:
  QString FModule;
};

// The sound library's device named AName, or paNoDevice.
inline PaDeviceIndex DeviceNamed(const QString &AName)
{
  for (PaDeviceIndex i = 0; const PaDeviceInfo *info = SoundLibrary().GetDeviceInfo(i); ++i)
    if (info->name != nullptr && QString::fromUtf8(info->name) == AName)
      return i;
  return paNoDevice;
}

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
