#pragma once
// The Icecast source client. It has a thread of its own: the audio thread hands it every
// mixed block through EnqueuePCM (a bounded ring, so the audio thread only ever waits for a
// short copy), and the client's thread creates the encoder, connects, logs in with the
// SOURCE request (announcing the bit rate the encoder really uses), encodes the queued PCM
// and sends it, and after every failure tries again until it is told to stop: 500 ms after
// a connection that failed or dropped, and after a login the server refused (401, 403) at
// growing intervals (1, 2, 4 ... 60 s), so a wrong password or a mount held by another
// source does not hammer the server. Encoders are created, sockets used and log lines
// written outside the lock that EnqueuePCM takes. Every network step has a deadline, and
// Disconnect wakes the thread from any wait, so it returns within a few seconds whatever the
// server does.
//
// Listeners stay within a bound of the air. The socket's send buffer holds about a second of
// the stream, so a slow uplink backs the audio up into the queue, where the client can drop
// it. Before every pass and while a send waits, the client measures how far the stream is
// behind: the air time since the oldest audio it was handed that has not yet left the socket
// (queued PCM, PCM in the encoder, encoded bytes not yet handed to the socket, and what the
// kernel still holds, SIOCOUTQ). On a slow link that is more than the amount of audio held, as
// it leaves at the link's pace, which the client measures from what leaves the socket. When
// the queued audio would leave later than the bound allows, the oldest of it is dropped (whole
// frames, before encoding, so the encoded stream stays valid) down to what half the bound
// leaves room for, so that drops are few and long rather than many short gaps. Audio already
// in the socket cannot be dropped: past twice the bound (a link far too slow even for the
// socket's second) the connection is renewed. The uplink counts as too slow from the first
// drop until the stream has stayed within a quarter of the bound for a while (TSlowUplinkSpell),
// logged once when that starts and once when it ends with how much audio was dropped.

#include "uAudioEncoder.h"
#include "uAudioThread.h"
#include "uPCMRingBuffer.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo {

enum TStreamState : int { ssIdle = 0, ssConnecting = 1, ssConnected = 2, ssError = 3 };

// "MP3", "AAC+" or "unknown".
QString StreamFormatName(TStreamAudioFormat AFormat);

// Deadlines of the network steps, the pauses after a refused login and the bound on how far
// the stream may fall behind the air, in milliseconds. Tests shorten or lengthen them; the
// program uses the defaults.
struct TIcecastTimeouts {
  int LookupMs = 5000;  // host name lookup
  int ConnectMs = 5000; // TCP connection
  int ReplyMs = 4000;   // the server's whole reply to the request (status, headers, reason)
  int SendMs = 5000;    // one block (request or encoded audio) sent completely
  int RefusedPauseMs = 1000;     // after the first refused login; doubled after each further
  int RefusedPauseMaxMs = 60000; // the longest pause between refused logins
  int MaxBehindMs = 4000;        // the most the stream may be behind the air
};

// One spell of an uplink too slow for the stream, judged from the client's measures. It starts
// with the first audio dropped to keep the bound, and ends only once the link has kept up for
// KEPT_UP_MS on end: nothing dropped and the stream within a quarter of the bound at every
// measure. A single measure says little: a link that passes in lumps (a shaper's token bucket,
// a relay's buffer) leaves the measured pace and lag swinging between lumps (a pace window
// without a lump reads as a stalled link, everything queued is dropped, and with the next lump
// the lag is near nothing), so the lag falls under any threshold now and then while the link
// is still too slow.
class TSlowUplinkSpell {
public:
  static constexpr std::int64_t KEPT_UP_MS = 5000; // how long the link must keep up, in ms
  enum class TChange { None, Started, Ended };

  // One measure at ANowMs (ms, any steady clock): how far behind the stream is (ALagMs), the
  // audio dropped by this measure (ADroppedMs) and the bound (ABoundMs).
  TChange Measure(std::int64_t ANowMs, double ALagMs, double ADroppedMs, double ABoundMs);
  // Forgets a spell without ending it (the connection ended).
  void Clear() { FSlow = false; }
  bool Slow() const { return FSlow; }
  // Of the current or last spell: audio dropped (ms), and how long it lasted (ms): up to the
  // moment the link began to keep up, or up to ANowMs while it is on.
  double DroppedMs() const { return FDroppedMs; }
  std::int64_t LastedMs(std::int64_t ANowMs) const;

private:
  bool FSlow = false;
  std::int64_t FSinceMs = 0;
  std::int64_t FKeptUpSinceMs = -1; // -1: the last measure did not keep up
  double FDroppedMs = 0;
};

class TIcecastPCMStreamer {
public:
  static constexpr std::size_t QUEUE_LIMIT_BYTES = 4194304;     // 4 MiB
  static constexpr std::size_t QUEUE_KEEP_BYTES = 2097152;      // kept after a trim: 2 MiB
  static constexpr std::size_t CHUNK_BYTES = 65536;             // PCM per pass of the send loop
  static constexpr std::size_t ENCODED_BUFFER_BYTES = 32768;    // encoder output per pass
  static constexpr int RECONNECT_PAUSE_MS = 500;
  static constexpr int SEND_FAILURE_PAUSE_MS = 200;
  static constexpr int IDLE_PAUSE_MS = 10;
  static constexpr int MAX_REPLY_LINE = 4096;
  static constexpr int MAX_REPLY_HEADER_BYTES = 16384;
  static constexpr int MAX_REASON_BYTES = 1024; // of the reply's body read for its reason
  static constexpr int SEND_BUFFER_MS = 1000;   // the socket's send buffer, in audio of the stream
  static constexpr int BACKLOG_CHECK_MS = 200;  // while a send waits, how often the bound is kept
  static constexpr int LINK_PACE_SPAN_MS = 1000; // the span the link's pace is measured over

  explicit TIcecastPCMStreamer(const TIcecastTimeouts &ATimeouts = TIcecastTimeouts());
  ~TIcecastPCMStreamer();
  TIcecastPCMStreamer(const TIcecastPCMStreamer &) = delete;
  TIcecastPCMStreamer &operator=(const TIcecastPCMStreamer &) = delete;

  // Before Start. Rate, channels and bit rate change only when > 0. A host, mount or user
  // that would break the request (control characters; a blank in the host or mount; a colon
  // in the user) raises ETarvoError and leaves the old target in place.
  void Configure(const QString &AHost, std::uint16_t APort, const QString &AMount, const QString &AUser,
                 const QString &APass, int ASampleRate, int AChannels, TStreamAudioFormat AFormat, int ABitrateKbps);
  // Starts the thread; nothing when it already runs.
  void Start();
  // From the audio thread: queues FrameCount frames of interleaved 16-bit PCM. A block with
  // another channel count than configured, or one that comes while there is no connection,
  // is dropped, so every connection starts with the air as it is at that moment. Never
  // allocates, logs or blocks on I/O.
  void EnqueuePCM(const std::int16_t *PCM, int FrameCount, int Channels);
  TStreamState GetState() const;
  QString GetLastError() const;
  bool GetConnected() const;
  // The pause before the next attempt after the last one failed (0 while connected or not
  // started): 500 ms after a connection failure, the growing pause after a refused login.
  int GetRetryPauseMs() const;
  // Connection attempts since Start.
  int ConnectionAttempts() const { return FAttempts.load(); }
  // How far the stream was behind the air at the last measure (0 without a connection): the
  // air time since the oldest audio not yet out of the socket went on air.
  int GetBehindMs() const { return FBehindMs.load(); }
  // Whether the uplink cannot keep up and audio is being dropped to keep the bound.
  bool GetUplinkTooSlow() const { return FUplinkTooSlow.load(); }
  // Stops the thread (waking it from any wait), then empties the queue. Safe to call again.
  void Disconnect();

private:
  void Execute();
  void SetState(TStreamState AState);
  void SetLastErr(const QString &S);
  void DropConnection(const QString &AErr);
  void CloseSock();
  enum class TConnectResult { Connected, Failed, Refused };
  TConnectResult ConnectIcecast();
  bool ResolveHost(const QString &AHost, std::uint32_t &AAddress);
  bool WaitSocket(int AFd, short AEvents, std::int64_t ADeadlineMs);
  // AAudio: encoded audio, whose waits keep the stream within its bound meanwhile.
  bool SendAll(const void *ABuf, std::size_t ALen, bool AAudio = false);
  bool RecvLine(QString &ALine, std::int64_t ADeadlineMs);
  QString ReadRefusalReason(std::int64_t ADeadlineMs);
  // Moves the oldest queued PCM to APCM; AAirFrame: the air frame of its first frame.
  std::size_t PopPCMChunk(std::vector<std::uint8_t> &APCM, std::int64_t &AAirFrame);
  // Stream thread, while connected: measures how far behind the stream is and drops the
  // oldest queued audio that the bound leaves no room for. Raises ETarvoError when the link
  // is too slow even for what the socket holds: the connection is to be renewed.
  void KeepWithinBound();
  // Ends a spell of a too slow uplink (logged with what it dropped), if one is on; the end of
  // the connection also ends the measure.
  void EndSlowUplink(bool AConnectionEnded);
  void EnsureEncoder();
  void Pause(int AMs);

  const TIcecastTimeouts FTimeouts;
  // Guards everything below up to FEncoder. The audio thread takes it (EnqueuePCM): a holder
  // inherits its priority.
  mutable TAudioMutex FCrit;
  TPCMRingBuffer FQueue;
  QString FHost = QStringLiteral("localhost");
  std::uint16_t FPort = 8000;
  QString FMount = QStringLiteral("/live");
  QString FUser = QStringLiteral("source");
  QString FPass;
  int FSampleRate = 44100;
  int FChannels = 2;
  int FBitrateKbps = 128;
  TStreamAudioFormat FFormat = safAAC;
  int FSocket = -1;             // written by the stream thread under the lock
  bool FConnected = false;
  QString FLastErr;
  TStreamState FState = ssIdle;
  QString FLastLoggedErr;
  int FRetryPauseMs = 0;
  std::int64_t FAirFrames = 0;  // frames queued since the client was made: the air's clock
  TAudioEncoderRef FEncoder;    // used by the stream thread only (and after it has ended)
  int FRefusedPauseMs = 0;      // stream thread only: the pause after the next refusal
  // Stream thread only: the encoded audio of the connection not yet known to be out of the
  // socket, each stretch with the air frames it holds (byte offsets count from the
  // connection's first audio byte).
  struct TEncodedStretch {
    std::int64_t StartByte, EndByte;
    std::int64_t StartFrame, EndFrame;
  };
  std::deque<TEncodedStretch> FEncodedStretches;
  std::int64_t FEncodedBytes = 0;   // made by the encoder on this connection
  std::int64_t FSentBytes = 0;      // of those, handed to the socket
  std::int64_t FEncodingFrom = -1;  // the first air frame the encoder holds without output yet
  std::int64_t FLinkMarkMs = 0;     // the pace of the link: bytes out since this time,
  std::int64_t FLinkMarkBytes = 0;  //   and the bytes out then
  double FLinkBytesPerMs = 0;       // the pace measured last
  TSlowUplinkSpell FSlowSpell;

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<int> FAttempts{0};
  std::atomic<int> FBehindMs{0};
  std::atomic<bool> FUplinkTooSlow{false};
  int FWakeFd = -1;             // eventfd: readable once Disconnect wants the thread to end
};

} // namespace tarvo
