#pragma once
// What the library tests share: small media files made by the real ffmpeg, a scripted media
// preview, a listing of a folder (to show that nothing half-written was left behind), a
// lookup that never answers, and a step taken while a dialog waits.

#include "TestEnv.h"
#include "WavBytes.h"
#include "uInternetMetaLookup.h"
#include "uMediaPreview.h"
#include "uMetadataFetch.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace tarvo::test {

// Runs the real ffmpeg quietly with AArgs; true when it ended with status 0.
inline bool RunFfmpeg(const QStringList &AArgs)
{
  QProcess proc;
  proc.setProgram(QStringLiteral("ffmpeg"));
  proc.setArguments(QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                QStringLiteral("-y")} +
                    AArgs);
  proc.start();
  return proc.waitForFinished(60000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

// A tone of ASeconds in the format the file name's extension chooses (".mp3", ".flac", ...),
// at 22050 Hz mono, so that every conversion has to change rate and channels.
inline QString MakeToneFile(const QString &AFileName, double ASeconds)
{
  const bool ok = RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:sample_rate=22050:duration=") + QString::number(ASeconds),
                             QStringLiteral("-ac"), QStringLiteral("1"), AFileName});
  EXPECT_TRUE(ok) << "ffmpeg could not make " << AFileName.toStdString();
  return AFileName;
}

// A 16-bit mono WAV of AFrames frames at ARate (a quiet ramp, so it is not silence).
inline QString MakeWavFile(const QString &AFileName, int AFrames, std::uint32_t ARate = 1000)
{
  std::vector<std::int16_t> samples(static_cast<std::size_t>(AFrames));
  for (int i = 0; i < AFrames; ++i)
    samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i % 200) * 100 - 10000);
  EXPECT_TRUE(WriteBytes(AFileName, Pcm16Wav(samples, 1, ARate)));
  return AFileName;
}

// A small picture file's bytes in one colour, so two covers can be told apart.
inline QByteArray CoverImage(Qt::GlobalColor AColor)
{
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(AColor);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The names in a folder, hidden ones included (a temporary file starts with ".").
inline QStringList FolderEntries(const QString &AFolder)
{
  return QDir(AFolder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A preview that records what it was asked and answers from its fields.
class TScriptedPreview : public IMediaPreview {
public:
  struct TState {
    QStringList Calls;
    bool OpenResult = true;
    bool PlayResult = true;
    std::int64_t Length = 60000;
    std::int64_t Position = 0;
    bool Playing = false;
    QString SilentReason; // kept off the air when not empty
  };
  explicit TScriptedPreview(std::shared_ptr<TState> AState) : FState(std::move(AState)) {}

  bool Open(const QString &AFileName) override
  {
    FState->Calls << QStringLiteral("open ") + QDir(AFileName).dirName();
    return FState->OpenResult;
  }
  std::int64_t LengthMs() const override { return FState->Length; }
  bool Play(std::int64_t AFromMs) override
  {
    FState->Calls << QStringLiteral("play %1").arg(AFromMs);
    FState->Position = AFromMs;
    FState->Playing = FState->PlayResult;
    return FState->PlayResult;
  }
  void Pause() override { Record(QStringLiteral("pause")); }
  void Stop() override { Record(QStringLiteral("stop")); }
  void Seek(std::int64_t AMs) override
  {
    Record(QStringLiteral("seek %1").arg(AMs));
    FState->Position = AMs;
  }
  std::int64_t PositionMs() const override { return FState->Position; }
  bool IsPlaying() const override { return FState->Playing; }
  void Close() override { Record(QStringLiteral("close")); }
  QString SilentReason() const override { return FState->SilentReason; }

private:
  void Record(const QString &ACall)
  {
    FState->Calls << ACall;
    FState->Playing = false;
  }
  std::shared_ptr<TState> FState;
};

// Puts scripted previews in place while it lives; every preview made shares State.
class TScriptedPreviewScope {
public:
  TScriptedPreviewScope()
      : State(std::make_shared<TScriptedPreview::TState>()),
        FScope([state = State] { return std::make_unique<TScriptedPreview>(state); })
  {
  }
  std::shared_ptr<TScriptedPreview::TState> State;

private:
  TScopedMediaPreviewFactory FScope;
};

// Puts in place, while it lives, a track lookup that ends only when the limits of its thread
// end it, as one waiting for a service that never answers. It then answers with a find,
// which a cancelled lookup must not use.
class TNeverAnsweringLookupScope {
public:
  TNeverAnsweringLookupScope() : FScope(Lookup()) {}
  std::atomic<bool> Started{false};
  QString EndedWith; // why it ended; written before the lookup returns

private:
  TInternetMetaLookup Lookup()
  {
    TInternetMetaLookup lookup;
    lookup.FetchTrackMetadata = [this](const QString &, const QString &, TInternetTrackMeta &AMeta, QString &) {
      Started = true;
      while (MetaLookupEndMessage().isEmpty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EndedWith = MetaLookupEndMessage();
      AMeta = TInternetTrackMeta{true, 1999, 3, QStringLiteral("https://covers.example/late.jpg"), QStringLiteral("late")};
      return true;
    };
    return lookup;
  }
  TScopedInternetMetaLookup FScope;
};

// Takes AStep once, from the event loop, as soon as AReady answers true: what a test does
// while a dialog waits for its worker.
class TStepWhenReady {
public:
  TStepWhenReady(std::function<bool()> AReady, std::function<void()> AStep)
      : FReady(std::move(AReady)), FStep(std::move(AStep))
  {
    FPoll.setInterval(5);
    QObject::connect(&FPoll, &QTimer::timeout, [this] {
      if (!FReady())
        return;
      FPoll.stop();
      FTaken = true;
      FStep();
    });
    FPoll.start();
  }
  bool Taken() const { return FTaken; }

private:
  std::function<bool()> FReady;
  std::function<void()> FStep;
  QTimer FPoll;
  bool FTaken = false;
};

} // namespace tarvo::test
