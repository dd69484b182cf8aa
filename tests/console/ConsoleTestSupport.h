#pragma once
// What the console tests share: a sound library and a stream client that write what is asked
// of them into one list of events, so a test reads the order of the way out across both.

#include "../audio/AudioTestSupport.h"
#include "../audio/FakeSoundLibrary.h"
#include "TestPrompter.h"
#include "uAudioEngine.h"
#include "uBackgroundWork.h"
#include "uConsolePlayout.h"
#include "uPlayerSlots.h"

#include <QMap>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

namespace tarvo::test {

class TEventRecord {
public:
  void Add(const QString &AEvent)
  {
    std::lock_guard<std::mutex> lock(FCrit);
    FEvents << AEvent;
  }
  QStringList Events() const
  {
    std::lock_guard<std::mutex> lock(FCrit);
    return FEvents;
  }

private:
  mutable std::mutex FCrit;
  QStringList FEvents;
};

// One stereo output device, the default. Stopping a stream runs one last callback on the
// calling thread, as the real library waits for the callback in progress: if the engine lock
// were still held there, the stop would never return.
class TRecordingSoundLibrary : public TFakeSoundLibrary {
public:
  explicit TRecordingSoundLibrary(TEventRecord &ARecord, bool AWithOutput = true) : FRecord(ARecord)
  {
    if (AWithOutput)
      DefaultOutput = AddDevice("Test output", 0, 2);
  }
  PaError StopStream(PaStream *AStream) override
  {
    if (!Opens.empty() && Opens.back().Callback != nullptr) {
      std::vector<std::int16_t> buffer(512, 0);
      Opens.back().Callback(nullptr, buffer.data(), 256, nullptr, 0, Opens.back().UserData);
      FRecord.Add(QStringLiteral("last callback mixed"));
    }
    FRecord.Add(QStringLiteral("stream stopped"));
    return TFakeSoundLibrary::StopStream(AStream);
  }
  PaError CloseStream(PaStream *AStream) override
  {
    FRecord.Add(QStringLiteral("stream closed"));
    return TFakeSoundLibrary::CloseStream(AStream);
  }
  PaError Terminate() override
  {
    FRecord.Add(QStringLiteral("sound library ended"));
    return TFakeSoundLibrary::Terminate();
  }

private:
  TEventRecord &FRecord;
};

// What a test sees of a stream client, also after the console has freed it.
struct TStreamClientProbe {
  std::atomic<long> Frames{0};
  std::atomic<bool> Disconnected{false};
  std::atomic<bool> UsedAfterStop{false};

  // A block reached the client.
  void Enqueued(int AFrameCount)
  {
    if (Disconnected.load())
      UsedAfterStop.store(true);
    Frames.fetch_add(AFrameCount);
  }
};

class TRecordingStreamClient : public IPlayoutStreamClient {
public:
  TRecordingStreamClient(TEventRecord &ARecord, std::shared_ptr<TStreamClientProbe> AProbe)
      : FRecord(ARecord), FProbe(std::move(AProbe))
  {
  }
  void EnqueuePCM(const std::int16_t *, int AFrameCount, int) override { FProbe->Enqueued(AFrameCount); }
  void Disconnect() override
  {
    FProbe->Disconnected.store(true);
    FRecord.Add(QStringLiteral("stream client disconnected"));
  }

private:
  TEventRecord &FRecord;
  std::shared_ptr<TStreamClientProbe> FProbe;
};

// A player that notes when it is freed.
class TRecordingPlayer : public TPlayerContext {
public:
  explicit TRecordingPlayer(TEventRecord &ARecord) : FRecord(ARecord) {}
  ~TRecordingPlayer() override { FRecord.Add(QStringLiteral("player freed")); }

private:
  TEventRecord &FRecord;
};

// A runner that keeps what is posted until the test lets it run: what a slow disk or a
// database that does not answer looks like to the caller.
class THeldRunner : public IBackgroundRunner {
public:
  void Post(std::function<void()> AWork, std::function<void()> ADone) override
  {
    FItems.push_back({std::move(AWork), std::move(ADone)});
  }
  int Waiting() const { return static_cast<int>(FItems.size()); }
  // Runs the oldest item (work, then completion); false when none waits.
  bool RunOne()
  {
    if (FItems.empty())
      return false;
    const TItem item = FItems.front();
    FItems.erase(FItems.begin());
    if (item.Work)
      item.Work();
    if (item.Done)
      item.Done();
    return true;
  }
  // Runs everything, also what the completions post.
  void RunAll()
  {
    while (RunOne()) {
    }
  }

private:
  struct TItem {
    std::function<void()> Work;
    std::function<void()> Done;
  };
  std::vector<TItem> FItems;
};

// The console's players without a window: a private log, a prompter, a sound library made in
// the test (nothing plays unless the test calls the mixer) and the four players.
struct TConsolePlayoutBase {
  TAudioTestLog Log;
  TTestPrompter Prompter;
  TFakeSoundLibrary Lib;
  TScopedSoundLibrary LibScope{&Lib};
  TConsolePlayout Playout;
};

// Player slots over those players, reading their carts from a map the test fills.
struct TPlayerSlotsBase : TConsolePlayoutBase {
  QMap<int, TCartMetaDef> Carts;
  TPlayerSlots Slots{Playout, [this](int ACartID, TCartMetaDef &AInfo) {
                       AInfo = Carts.value(ACartID);
                       return Carts.contains(ACartID);
                     }};
};

} // namespace tarvo::test
