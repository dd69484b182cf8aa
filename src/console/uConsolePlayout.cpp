/*
 * Builds one player per slot, registers them all with Mode2 when the on-air output starts, and
 * passes each block of played-out PCM to the stream client, if one is installed. The stream client
 * is swapped, taken and fed under FStreamHandOverCrit. Shutdown takes things down in order: the
 * streamer, then the output, then the players, then the audio engine. It runs once, from the
 * caller or from the destructor.
 */
#include "uConsolePlayout.h"

#include "uAudioEngine.h"
#include "uSoundLibrary.h"

namespace tarvo {

TConsolePlayout::TConsolePlayout(TPlayerFactory AFactory)
{
  // An empty factory gives every slot a default TPlayerContext.
  for (auto &player : FPlayers)
    player = AFactory ? AFactory() : std::make_unique<TPlayerContext>();
}

TConsolePlayout::~TConsolePlayout() { Shutdown(); }

TPlayerContext *TConsolePlayout::PlayerCtx(int ASlot) const
{
  // Slots count from 1, so slot 1 is FPlayers[0]; slot 0 or any slot above PLAYER_SLOTS gives
  // null.
  if (ASlot < 1 || ASlot > PLAYER_SLOTS)
    return nullptr;
  return FPlayers[static_cast<std::size_t>(ASlot - 1)].get();
}

void TConsolePlayout::StartOnAirOutput()
{
  SetAudioRoutingMode(armMode2_InternalNoMixer);
  Mode2->Configure(ON_AIR_SAMPLE_RATE, ON_AIR_CHANNELS);
  for (int slot = 1; slot <= PLAYER_SLOTS; ++slot)
    Mode2->RegisterPlayer(slot, PlayerCtx(slot));
  // Set only once every slot is registered; the frame queries, the health report and Shutdown's
  // unregistering all depend on it.
  FRegistered = true;
  Mode2->SetMicOn(false);
  Mode2->SetOnPlayoutPCM([this](const std::int16_t *PCM, int FrameCount, int Channels, double SampleRate) {
    PlayoutPCMHandler(PCM, FrameCount, Channels, SampleRate);
  });
  Mode2->Start();
}

bool TConsolePlayout::EvenMixFrameNow(double &AFrame) const
{
  return FRegistered && !FShutDown && Mode2 != nullptr && Mode2->EvenMixFrameNow(AFrame);
}

bool TConsolePlayout::HeardFrameNow(double &AFrame) const
{
  return FRegistered && !FShutDown && Mode2 != nullptr && Mode2->HeardFrameNow(AFrame);
}

void TConsolePlayout::ReportOutputHealth()
{
  if (FRegistered && !FShutDown && Mode2 != nullptr)
    Mode2->ReportOutputHealth();
}

void TConsolePlayout::InstallStreamer(std::unique_ptr<IPlayoutStreamClient> AStreamer)
{
  // The swap happens under the lock, but the old client disconnects after the lock is released, so
  // a slow disconnect never holds up the PCM handler.
  std::unique_ptr<IPlayoutStreamClient> previous;
  {
    std::lock_guard<TAudioMutex> lock(FStreamHandOverCrit);
    previous = std::move(FStreamer);
    FStreamer = std::move(AStreamer);
    FStreamEnabled = FStreamer != nullptr;
  }
  if (previous)
    previous->Disconnect();
}

std::unique_ptr<IPlayoutStreamClient> TConsolePlayout::TakeStreamer()
{
  std::lock_guard<TAudioMutex> lock(FStreamHandOverCrit);
  // The flag is cleared under the same lock the handler takes, so the taken streamer gets no PCM
  // once this returns.
  FStreamEnabled = false;
  return std::move(FStreamer);
}

void TConsolePlayout::StopStreamer()
{
  const std::unique_ptr<IPlayoutStreamClient> streamer = TakeStreamer();
  // Outside the hand-over lock: the stream thread may take a while to end.
  if (streamer)
    streamer->Disconnect();
}

bool TConsolePlayout::StreamEnabled() const
{
  std::lock_guard<TAudioMutex> lock(FStreamHandOverCrit);
  return FStreamEnabled;
}

void TConsolePlayout::PlayoutPCMHandler(const std::int16_t *PCM, int FrameCount, int Channels, double)
{
  if (PCM == nullptr || FrameCount <= 0 || Channels <= 0)
    return;
  std::lock_guard<TAudioMutex> lock(FStreamHandOverCrit);
  if (FStreamEnabled && FStreamer)
    FStreamer->EnqueuePCM(PCM, FrameCount, Channels);
}

void TConsolePlayout::Shutdown()
{
  if (FShutDown)
    return;
  // Set first, so the destructor's second call returns at once and the frame queries answer false
  // from here on.
  FShutDown = true;
  StopStreamer();
  if (Mode2 != nullptr) {
    // Mode2 releases its lock before it asks the sound library to stop, because that stop
    // waits for a callback which takes the lock to finish its mix.
    Mode2->Stop();
    // Every slot is unregistered and the handler cleared before the players are freed below.
    if (FRegistered) {
      for (int slot = 1; slot <= PLAYER_SLOTS; ++slot)
        Mode2->RegisterPlayer(slot, nullptr);
      Mode2->SetOnPlayoutPCM({});
    }
  }
  FRegistered = false;
  for (auto &player : FPlayers)
    player.reset();
  AudioEngineDone();
}

} // namespace tarvo
