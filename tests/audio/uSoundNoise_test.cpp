// labels: unit
// What ALSA and JACK say while the sound library looks for devices stays off the terminal:
// inside a call into the library it goes to the log at DEBUG level, elsewhere nowhere.
#include "AudioTestSupport.h"
#include "uSoundLibrary.h"

#include <QFile>
#include <QTemporaryFile>
#include <alsa/asoundlib.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Everything written to the process's standard error while it lives.
class TStderrCapture {
public:
  TStderrCapture()
  {
    FFile.open();
    std::fflush(stderr);
    FSaved = dup(STDERR_FILENO);
    dup2(FFile.handle(), STDERR_FILENO);
  }
  ~TStderrCapture() { Restore(); }
  QString Text()
  {
    Restore();
    QFile file(FFile.fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

private:
  void Restore()
  {
    if (FSaved < 0)
      return;
    std::fflush(stderr);
    dup2(FSaved, STDERR_FILENO);
    close(FSaved);
    FSaved = -1;
  }
  QTemporaryFile FFile;
  int FSaved = -1;
};

// An ALSA device name that exists nowhere, and a JACK client that finds no server.
void ProvokeSoundSystemMessages()
{
  snd_pcm_t *pcm = nullptr;
  EXPECT_LT(snd_pcm_open(&pcm, "tarvo_no_such_device", SND_PCM_STREAM_PLAYBACK, 0), 0);
  jack_status_t status{};
  jack_client_t *client = jack_client_open("tarvo-test", JackNoStartServer, &status);
  if (client != nullptr)
    jack_client_close(client);
}

class SoundSystemMessages : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A server name that no JACK server on this machine carries.
    qputenv("JACK_DEFAULT_SERVER", "tarvo-test-no-server-" + QByteArray::number(getpid()));
  }
  void TearDown() override
  {
    AudioEngineDone();
    qunsetenv("JACK_DEFAULT_SERVER");
  }
  QStringList DebugLines() const
  {
    QStringList lines;
    for (const QString &message : FLog.Messages())
      if (FLog.LineOf(message).contains(QStringLiteral(" DEBUG [audio] ")))
        lines << message;
    return lines;
  }
  TAudioTestLog FLog;
};

} // namespace

TEST_F(SoundSystemMessages, StartingTheRealLibraryPrintsNothing)
{
  TStderrCapture capture;
  AudioEngineInit();
  AudioEngineDone();
  // ALSA's JACK plugin prints one warning past every hook when the program's name makes a
  // client name longer than JACK allows; "tarvo" never does, a test program's name does.
  QStringList printed = capture.Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  printed.removeIf([](const QString &ALine) { return ALine.contains(QStringLiteral("truncated to 31 characters")); });
  EXPECT_EQ(printed, QStringList());
}

TEST_F(SoundSystemMessages, GoToTheLogInsideALibraryCallAndNowhereElse)
{
  RouteSoundSystemMessagesToLog();
  TStderrCapture capture;
  {
    const TSoundLibraryCall call;
    ProvokeSoundSystemMessages();
  }
  const QStringList inside = DebugLines();
  EXPECT_FALSE(inside.filter(QStringLiteral("ALSA ")).filter(QStringLiteral("tarvo_no_such_device")).isEmpty())
      << inside.join('\n').toStdString();
  EXPECT_FALSE(inside.filter(QStringLiteral("JACK: ")).isEmpty()) << inside.join('\n').toStdString();

  // Outside a call (as on the audio thread) the messages are dropped.
  ProvokeSoundSystemMessages();
  EXPECT_EQ(DebugLines(), inside);
  EXPECT_EQ(capture.Text(), QString());
}
