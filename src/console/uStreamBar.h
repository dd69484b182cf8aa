#pragma once
// The console's stream and microphone bar, without a window: starting and stopping the
// Icecast source stream from the stored stream settings, the stream button's caption, colour
// and status line as the stream client's state changes (each change logged once), and the
// on-air engine's microphone flag.
//
// Off: no client, "STREAM OFF", "Idle". A start click with a host and an available encoder
// creates a client, starts its thread and hands it to the audio thread through
// TConsolePlayout (On). While On the client reconnects by itself; the bar follows its state
// and never stops it on errors. A stop click takes the client away from the audio thread
// first, then waits for its thread to end and frees it (Off). A failed start stays Off.
//
// Everything here runs on the user-interface thread; only TConsolePlayout's PCM handler runs
// on the audio thread.

#include "uConsolePlayout.h"
#include "uStreamClient.h"
#include "uStreamSettings.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace tarvo {

// What the stream client is started with.
struct TStreamTarget {
  QString Host;
  std::uint16_t Port = 8000;
  QString Mount;
  QString User;
  QString Password;
  int SampleRate = 44100;
  int Channels = 2;
  TStreamAudioFormat Format = safMP3;
  int BitrateKbps = 128;
};

// A stream client the bar can watch.
class IStreamBarClient : public IPlayoutStreamClient {
public:
  virtual TStreamState GetState() const = 0;
  virtual QString GetLastError() const = 0;
  // The pause before the client's next attempt after a failed one, in milliseconds.
  virtual int GetRetryPauseMs() const { return 0; }
  // Whether the uplink cannot keep up with the stream (the client drops audio meanwhile).
  virtual bool GetUplinkTooSlow() const { return false; }
};

// The Icecast source client behind the bar.
class TIcecastStreamBarClient final : public IStreamBarClient {
public:
  explicit TIcecastStreamBarClient(const TIcecastTimeouts &ATimeouts = TIcecastTimeouts()) : FStreamer(ATimeouts) {}
  // Throws ETarvoError for a target the client refuses (see TIcecastPCMStreamer::Configure).
  void Configure(const TStreamTarget &ATarget);
  void Start() { FStreamer.Start(); }

  void EnqueuePCM(const std::int16_t *PCM, int FrameCount, int Channels) override
  {
    FStreamer.EnqueuePCM(PCM, FrameCount, Channels);
  }
  void Disconnect() override { FStreamer.Disconnect(); }
  TStreamState GetState() const override { return FStreamer.GetState(); }
  QString GetLastError() const override { return FStreamer.GetLastError(); }
  int GetRetryPauseMs() const override { return FStreamer.GetRetryPauseMs(); }
  bool GetUplinkTooSlow() const override { return FStreamer.GetUplinkTooSlow(); }

private:
  TIcecastPCMStreamer FStreamer;
};

// A configured Icecast client with its thread started.
std::unique_ptr<IStreamBarClient> StartIcecastStreamClient(const TStreamTarget &ATarget);

// What the stream button and status line show.
struct TStreamBarLook {
  QString Caption = QStringLiteral("STREAM OFF");
  unsigned Color = 0x444444; // 0xRRGGBB
  QString Status = QStringLiteral("Idle");
};

// What the microphone button shows.
struct TMicLook {
  QString Caption;
  unsigned Color;
};

inline const QString STREAM_HOST_MISSING_MESSAGE = QStringLiteral("Set the stream host in Audio Settings first.");
inline const QString STREAM_START_FAILED_PREFIX = QStringLiteral("Stream start failed: ");

// The stream bar's reach into the world; a test replaces what it needs.
struct TStreamBarServices {
  std::function<void(TStreamSettingsDef &)> LoadSettings = LoadStreamSettings;
  std::function<bool(TStreamAudioFormat, QString &)> EncoderAvailable = IsEncoderAvailable;
  // A configured client with its thread started; throws what the configuration refuses.
  std::function<std::unique_ptr<IStreamBarClient>(const TStreamTarget &)> StartClient = StartIcecastStreamClient;
  // Runs AWork, which waits for a stream thread to end. The console runs it on a worker
  // while its window waits; by default it runs here.
  std::function<void(const std::function<void()> &AWork)> WaitForStreamThread;
};

class TStreamBar {
public:
  // APlayout hands the client to the audio thread; it outlives the bar.
  explicit TStreamBar(TConsolePlayout &APlayout, TStreamBarServices AServices = TStreamBarServices());

  // Starts when Off, stops when On.
  void StreamToggleClick();
  bool StreamEnabled() const;

  // Reads the client's state into the look and logs a change of state or status text. An
  // error shows the client's pause before its next attempt when that is a second or more (a
  // refused login is retried at growing intervals); a connection whose uplink cannot keep up
  // shows "Uplink too slow" (logged as a warning) while that lasts. Nothing while a stop is
  // waiting for the stream thread.
  const TStreamBarLook &UpdateStreamUI();
  const TStreamBarLook &StreamLook() const { return FLook; }

  // "MIC ON" on #006600 while the on-air engine's microphone flag is set, else "MIC OFF" on
  // #444444.
  TMicLook MicLook() const;
  void MicToggleClick();

  // Reads the stream settings and keeps nothing: the stream start reads them again.
  void LoadStreamIni();

  TStreamState LastLoggedStreamState() const { return FLastLoggedStreamState; }
  // What the next start and stop use (a test may stand in its own client).
  TStreamBarServices &Services() { return FServices; }

private:
  void StartStream();
  void StopStream();
  // Disconnects and frees a client taken from the audio thread; its exceptions are dropped.
  void DisposeStreamer(std::unique_ptr<IPlayoutStreamClient> AStreamer);

  TConsolePlayout &FPlayout;
  TStreamBarServices FServices;
  // The installed client (owned by FPlayout while installed); null while Off.
  IStreamBarClient *FStreamer = nullptr;
  bool FStopping = false;
  TStreamBarLook FLook;
  // Idle until something happened, so the start-up logs no state line of its own.
  TStreamState FLastLoggedStreamState = ssIdle;
  QString FLastLoggedStreamError;
};

} // namespace tarvo
