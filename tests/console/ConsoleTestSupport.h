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
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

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
// The console's four players mixed as the on-air engine mixes them: block after block of
// output frames at 44100 Hz, every player told the block's frame, so starts and stops placed
// on output frames land where they would on air. Remembers, for each slot, the first and the
// last output frame it was heard at.
struct TTestOutput {
  static constexpr int BLOCK = 256;
  std::uint64_t Frame = 0;
  std::array<std::int64_t, TConsolePlayout::PLAYER_SLOTS> FirstHeard{-1, -1, -1, -1};
  std::array<std::int64_t, TConsolePlayout::PLAYER_SLOTS> LastHeard{-1, -1, -1, -1};

  // Mixes AFrames frames of output (whole blocks).
  void Mix(TConsolePlayout &APlayout, std::int64_t AFrames)
  {
    std::vector<std::int32_t> mix(2 * BLOCK);
    for (std::int64_t done = 0; done < AFrames; done += BLOCK, Frame += BLOCK)
      for (int p = 1; p <= TConsolePlayout::PLAYER_SLOTS; ++p) {
        std::fill(mix.begin(), mix.end(), 0);
        APlayout.PlayerCtx(p)->MixInto(mix, 2, BLOCK, TConsolePlayout::ON_AIR_SAMPLE_RATE, Frame);
        for (int f = 0; f < BLOCK; ++f)
          if (mix[2 * static_cast<std::size_t>(f)] != 0) {
            const auto at = static_cast<std::int64_t>(Frame) + f;
            std::int64_t &first = FirstHeard[static_cast<std::size_t>(p - 1)];
            first = first < 0 ? at : first;
            LastHeard[static_cast<std::size_t>(p - 1)] = at;
          }
      }
  }
};

struct TPlayerSlotsBase : TConsolePlayoutBase {
  QMap<int, TCartMetaDef> Carts;
  TTestOutput Output;
  TPlayerSlots Slots{Playout, [this](int ACartID, TCartMetaDef &AInfo) {
                       AInfo = Carts.value(ACartID);
                       return Carts.contains(ACartID);
                     }};
};

} // namespace tarvo::test
