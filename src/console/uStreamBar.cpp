/*
 * Starts and stops the Icecast stream from the stored settings. A start normalises the port,
 * format and bitrate, and refuses a missing host or an unavailable encoder with a message. It then
 * builds a TStreamTarget in the on-air engine's own sample rate and channels and hands the started
 * client to the playout, keeping only a raw pointer in FStreamer. A stop, and a failed start, take
 * the client back from the playout and dispose of it while FStopping freezes UpdateStreamUI.
 * UpdateStreamUI maps the client's state to a caption, colour and status, and logs only when the
 * state or the status text changes.
 */
#include "uStreamBar.h"

#include "uAudioEngine.h"
#include "uConsoleRoutines.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uPrompter.h"
#include "uTextUtils.h"

#include <algorithm>

namespace tarvo {

namespace {

const QString AREA_STREAM_UI = QStringLiteral("stream-ui");
constexpr int DEFAULT_STREAM_PORT = 8000;
constexpr unsigned BUTTON_IDLE_COLOR = 0x444444;

// Matches "AAC" or "AAC+" ignoring ASCII case and surrounding spaces; any other name, an empty one
// included, streams MP3.
bool IsAacFormatName(const QString &AName)
{
  const QString name = TrimText(AName);
  return SameTextAscii(name, QStringLiteral("AAC")) || SameTextAscii(name, QStringLiteral("AAC+"));
}

// Keeps a flag set while it lives, also when an exception passes.
class TFlagScope {
public:
  explicit TFlagScope(bool &AFlag) : FFlag(AFlag) { FFlag = true; }
  // The flag ends false even if it was true before the scope began.
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope &) = delete;
  TFlagScope &operator=(const TFlagScope &) = delete;

private:
  bool &FFlag;
};

} // namespace

void TIcecastStreamBarClient::Configure(const TStreamTarget &ATarget)
{
  FStreamer.Configure(ATarget.Host, ATarget.Port, ATarget.Mount, ATarget.User, ATarget.Password, ATarget.SampleRate,
                      ATarget.Channels, ATarget.Format, ATarget.BitrateKbps);
}

std::unique_ptr<IStreamBarClient> StartIcecastStreamClient(const TStreamTarget &ATarget)
{
  // Configure may throw before Start; the unique_ptr then frees the client.
  auto client = std::make_unique<TIcecastStreamBarClient>();
  client->Configure(ATarget);
  client->Start();
  return client;
}

TStreamBar::TStreamBar(TConsolePlayout &APlayout, TStreamBarServices AServices)
    : FPlayout(APlayout), FServices(std::move(AServices))
{
}

bool TStreamBar::StreamEnabled() const { return FPlayout.StreamEnabled(); }

void TStreamBar::StreamToggleClick()
{
  // The choice follows the playout's flag, not FStreamer.
  if (StreamEnabled())
    StopStream();
  else
    StartStream();
}

void TStreamBar::StartStream()
{
  TStreamSettingsDef settings;
  FServices.LoadSettings(settings);
  const QString host = TrimText(settings.Host);
  QString mount = TrimText(settings.Mount);
  const QString user = TrimText(settings.UserName);
  // The port is logged as stored, before it is clamped.
  LogInfo(AREA_STREAM_UI, QString::asprintf("Stream start requested: host=\"%s\" port=%d mount=\"%s\".",
                                            qUtf8Printable(host), settings.Port, qUtf8Printable(mount)));
  // Example: 0 or a negative port becomes 8000, 70000 becomes 65535, and 8080 stays.
  const int port = settings.Port < 1 ? DEFAULT_STREAM_PORT : std::min(settings.Port, 65535);
  const TStreamAudioFormat format = IsAacFormatName(settings.FormatName) ? safAAC : safMP3;
  const int bitrate = std::clamp(settings.Bitrate, STREAM_MIN_BITRATE, STREAM_MAX_BITRATE);

  if (host.isEmpty()) {
    LogWarn(AREA_STREAM_UI, QStringLiteral("Stream start cancelled: no host configured."));
    Prompter().ShowMessage(STREAM_HOST_MISSING_MESSAGE);
    return;
  }
  // An empty mount defaults to "/live".
  if (mount.isEmpty())
    mount = QStringLiteral("/live");
  QString reason;
  if (!FServices.EncoderAvailable(format, reason)) {
    LogError(AREA_STREAM_UI, QStringLiteral("Stream start cancelled: encoder unavailable: ") + reason);
    Prompter().ShowMessage(STREAM_START_FAILED_PREFIX + reason);
    return;
  }

  try {
    // A client left from an earlier start is taken back from the playout and disposed of before
    // the new one is installed.
    if (FStreamer != nullptr) {
      LogWarn(AREA_STREAM_UI, QStringLiteral("Disposing previous streamer before starting a new stream."));
      // Cleared before the client is freed, so FStreamer never points at a freed client.
      FStreamer = nullptr;
      DisposeStreamer(FPlayout.TakeStreamer());
    }
    TStreamTarget target;
    target.Host = host;
    target.Port = static_cast<std::uint16_t>(port);
    target.Mount = mount;
    target.User = user;
    target.Password = settings.Password;
    // The engine's own format, so every block the PCM handler forwards passes the client's
    // channel check.
    target.SampleRate = Mode2 != nullptr ? static_cast<int>(RoundHalfEven(Mode2->SampleRate()))
                                         : static_cast<int>(TConsolePlayout::ON_AIR_SAMPLE_RATE);
    target.Channels = Mode2 != nullptr ? Mode2->OutChannels() : TConsolePlayout::ON_AIR_CHANNELS;
    target.Format = format;
    target.BitrateKbps = bitrate;
    std::unique_ptr<IStreamBarClient> client = FServices.StartClient(target);
    // A null client is handled as a failed start by the catch below.
    if (!client)
      throw ETarvoError(QStringLiteral("The stream client could not be created."));
    // The raw pointer is taken before the move, because client is empty afterwards.
    IStreamBarClient *installed = client.get();
    FPlayout.InstallStreamer(std::move(client));
    FStreamer = installed;
    LogInfo(AREA_STREAM_UI,
            QString::asprintf("Stream thread started: %s:%d%s format=%s bitrate=%d sample_rate=%d channels=%d.",
                              qUtf8Printable(host), port, qUtf8Printable(mount),
                              qUtf8Printable(AudioStreamFormatText(format)), bitrate, target.SampleRate,
                              target.Channels));
  } catch (const std::exception &E) {
    // Whatever the playout holds is taken back and disposed of; that may be nothing.
    FStreamer = nullptr;
    DisposeStreamer(FPlayout.TakeStreamer());
    LogException(AREA_STREAM_UI, QStringLiteral("Stream start failed"), &E);
    Prompter().ShowMessage(STREAM_START_FAILED_PREFIX + ExceptionMessage(E));
  }
  // Runs after both success and failure, but not after the early returns above.
  UpdateStreamUI();
}

void TStreamBar::StopStream()
{
  LogInfo(AREA_STREAM_UI, QStringLiteral("Stream stop requested."));
  FStreamer = nullptr;
  DisposeStreamer(FPlayout.TakeStreamer());
  LogInfo(AREA_STREAM_UI, QStringLiteral("Stream stopped by user."));
  UpdateStreamUI();
}

void TStreamBar::DisposeStreamer(std::unique_ptr<IPlayoutStreamClient> AStreamer)
{
  // With no client, FStopping is left untouched.
  if (!AStreamer)
    return;
  // The status stays as it was until the stream thread has ended, so the log reads stop
  // request, the client's own lines, the stop, then the new state.
  const TFlagScope stopping(FStopping);
  // The lambda resets AStreamer by reference, so the client is freed wherever the work runs.
  const auto work = [&AStreamer] {
    try {
      AStreamer->Disconnect();
    } catch (...) {
      // A client that fails to disconnect is freed all the same.
    }
    AStreamer.reset();
  };
  if (FServices.WaitForStreamThread)
    FServices.WaitForStreamThread(work);
  else
    work();
  // Frees the client if the wait service did not run the work; once the work has run, this does
  // nothing.
  AStreamer.reset();
}

const TStreamBarLook &TStreamBar::UpdateStreamUI()
{
  // While a stop waits, the last look is returned unchanged and nothing is logged.
  if (FStopping)
    return FLook;
  FLook.Color = BUTTON_IDLE_COLOR;
  if (!StreamEnabled() || FStreamer == nullptr) {
    FLook.Caption = QStringLiteral("STREAM OFF");
    FLook.Status = QStringLiteral("Idle");
    // The idle line is logged once per change to idle, and again only if an error text was still
    // remembered.
    if (FLastLoggedStreamState != ssIdle || !FLastLoggedStreamError.isEmpty()) {
      LogInfo(AREA_STREAM_UI, QStringLiteral("Stream state: Idle"));
      FLastLoggedStreamState = ssIdle;
      FLastLoggedStreamError.clear();
    }
    return FLook;
  }

  const TStreamState state = FStreamer->GetState();
  bool warn = false;
  switch (state) {
  case ssConnecting:
    FLook.Caption = QStringLiteral("CONNECTING...");
    FLook.Color = 0x555555;
    FLook.Status = QStringLiteral("Connecting...");
    break;
  case ssConnected:
    FLook.Caption = QStringLiteral("STREAMING");
    FLook.Color = 0x006600;
    // The listeners hear the air with gaps while the client drops what the uplink cannot take.
    warn = FStreamer->GetUplinkTooSlow();
    FLook.Status = warn ? QStringLiteral("Uplink too slow") : QStringLiteral("Connected/Streaming");
    break;
  case ssError:
    FLook.Caption = QStringLiteral("STREAM ERROR");
    FLook.Color = 0xAA2200;
    FLook.Status = QStringLiteral("Error: ") + FStreamer->GetLastError();
    // Example: 4500 ms adds " (next attempt in 4 s)"; 800 ms adds nothing.
    if (const int pauseMs = FStreamer->GetRetryPauseMs(); pauseMs >= 1000)
      FLook.Status += QStringLiteral(" (next attempt in %1 s)").arg(pauseMs / 1000);
    break;
  default: // ssIdle: the caption stays
    FLook.Status = QStringLiteral("Idle");
    break;
  }
  // The text comparison ignores ASCII case, so a status that differs only in case is not logged
  // again.
  if (state != FLastLoggedStreamState || !SameTextAscii(FLook.Status, FLastLoggedStreamError)) {
    const QString line = QStringLiteral("Stream state: ") + StreamStateText(state) + QStringLiteral("; ") + FLook.Status;
    if (state == ssError)
      LogError(AREA_STREAM_UI, line);
    else if (warn)
      LogWarn(AREA_STREAM_UI, line);
    else
      LogInfo(AREA_STREAM_UI, line);
    FLastLoggedStreamState = state;
    FLastLoggedStreamError = FLook.Status;
  }
  return FLook;
}

TMicLook TStreamBar::MicLook() const
{
  if (Mode2 != nullptr && Mode2->GetMicOn())
    return {QStringLiteral("MIC ON"), 0x006600};
  return {QStringLiteral("MIC OFF"), BUTTON_IDLE_COLOR};
}

void TStreamBar::MicToggleClick()
{
  if (Mode2 == nullptr)
    return;
  // Toggles from the engine's current flag; with no engine, the click does nothing.
  const bool on = !Mode2->GetMicOn();
  Mode2->SetMicOn(on);
  LogInfo(QStringLiteral("audio"), QStringLiteral("Mic monitor set to ") + (on ? QStringLiteral("True") : QStringLiteral("False")) +
                                       QStringLiteral("."));
}

void TStreamBar::LoadStreamIni()
{
  TStreamSettingsDef settings;
  // The settings read here are discarded.
  FServices.LoadSettings(settings);
}

} // namespace tarvo
