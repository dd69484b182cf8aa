#pragma once
// The console's share of the on-air output: its four players, their slots in the on-air
// engine Mode2, the hand-over of every mixed block to the stream client, and the ordered way
// out.
//
// The console owns the players; Mode2 only mixes them. The stream client is reached from the
// audio thread only through PlayoutPCMHandler, under a small hand-over lock of this object:
// stopping the client takes the reference out under that lock first and disconnects and frees
// it after releasing the lock, so the audio thread never reaches a client being stopped, and
// the user-interface thread never waits for the stream thread while holding the lock.
//
// Shutdown order (the destructor runs it when nobody did): the stream client stopped and
// freed; the on-air output stopped, with the sound library's stop made outside the engine lock
// (Mode2 does that) so the last callback can finish its mix; the four players unregistered and
// freed; the sound library ended.

#include "uPlayerContext.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvo {

// What the console needs of a stream client: take mixed blocks from the audio thread (quickly,
// without blocking on I/O) and stop its thread.
class IPlayoutStreamClient {
public:
  virtual ~IPlayoutStreamClient() = default;
  virtual void EnqueuePCM(const std::int16_t *PCM, int FrameCount, int Channels) = 0;
  virtual void Disconnect() = 0;
};

class TConsolePlayout {
public:
  static constexpr int PLAYER_SLOTS = 4;
  static constexpr double ON_AIR_SAMPLE_RATE = 44100.0;
  static constexpr int ON_AIR_CHANNELS = 2;

  using TPlayerFactory = std::function<std::unique_ptr<TPlayerContext>()>;

  // Creates the four players (a test may make its own kind).
  explicit TConsolePlayout(TPlayerFactory AFactory = {});
  ~TConsolePlayout();
  TConsolePlayout(const TConsolePlayout &) = delete;
  TConsolePlayout &operator=(const TConsolePlayout &) = delete;

  // Slot 1..4, or null for another index or after Shutdown.
  TPlayerContext *PlayerCtx(int ASlot) const;

  // Configures Mode2 for 44100 Hz stereo, registers the players as slots 1 to 4, turns the
  // microphone off, installs PlayoutPCMHandler and starts the output. From then on the sound
  // device runs, silent until a player starts. Throws what Mode2's start throws (no output
  // device, sound library failure); the players stay registered until Shutdown.
  void StartOnAirOutput();

  // Hands a started stream client over to the audio thread and enables streaming.
  void InstallStreamer(std::unique_ptr<IPlayoutStreamClient> AStreamer);
  // Disables streaming and takes the client out under the hand-over lock. From then on the
  // audio thread never reaches it; the caller disconnects and frees it. Null when none.
  std::unique_ptr<IPlayoutStreamClient> TakeStreamer();
  // TakeStreamer, then disconnects and frees the client. Nothing when there is none.
  void StopStreamer();
  bool StreamEnabled() const;

  // The output frame the mix stands at this moment, evened out (TOutputEngine::EvenMixFrameNow);
  // false before the output runs with the stream's timing.
  bool EvenMixFrameNow(double &AFrame) const;
  // The output frame heard at this moment (TOutputEngine::HeardFrameNow); false as above.
  bool HeardFrameNow(double &AFrame) const;

  // Logs the on-air output's health: its audio thread's priority once, and how often the
  // device ran dry (TOutputEngine::ReportOutputHealth). Nothing before the output started.
  void ReportOutputHealth();

  // The on-air engine's listener, on the audio thread after the engine lock is released.
  void PlayoutPCMHandler(const std::int16_t *PCM, int FrameCount, int Channels, double SampleRate);

  // The ordered way out (see above); runs once.
  void Shutdown();

private:
  std::array<std::unique_ptr<TPlayerContext>, PLAYER_SLOTS> FPlayers;
  bool FRegistered = false;
  bool FShutDown = false;

  mutable TAudioMutex FStreamHandOverCrit;
  std::unique_ptr<IPlayoutStreamClient> FStreamer; // guarded by FStreamHandOverCrit
  bool FStreamEnabled = false;                     // guarded by FStreamHandOverCrit
};

} // namespace tarvo
