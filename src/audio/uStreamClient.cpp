#include "uStreamClient.h"

#include "uErrors.h"
#include "uLogger.h"
#include "uTextUtils.h"

#include <QRegularExpression>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo {

namespace {

const QString AREA = QStringLiteral("stream");

std::int64_t NowMs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int RemainingMs(std::int64_t ADeadlineMs)
{
  const std::int64_t left = ADeadlineMs - NowMs();
  return left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
}

bool HasControlChar(const QString &AValue)
{
  for (QChar c : AValue)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      return true;
  return false;
}

QString ContentTypeFor(TStreamAudioFormat AFormat)
{
  switch (AFormat) {
  case safMP3: return QStringLiteral("audio/mpeg");
  case safAAC: return QStringLiteral("audio/aacp");
  }
  return QStringLiteral("application/octet-stream");
}

// The status code of an HTTP/1.x or ICY status line, or -1 when the line is not one. Only
// the code counts: a refusal whose text quotes "200" is still a refusal.
int ReplyStatusCode(const QString &ALine)
{
  static const QRegularExpression re(QStringLiteral("^(?:HTTP/1\\.[0-9]|ICY) ([0-9]{3})(?: |$)"));
  const QRegularExpressionMatch m = re.match(ALine);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

QString StreamFormatName(TStreamAudioFormat AFormat)
{
  switch (AFormat) {
  case safMP3: return QStringLiteral("MP3");
  case safAAC: return QStringLiteral("AAC+");
  }
  return QStringLiteral("unknown");
}

TSlowUplinkSpell::TChange TSlowUplinkSpell::Measure(std::int64_t ANowMs, double ALagMs, double ADroppedMs,
                                                    double ABoundMs)
{
  if (!FSlow) {
    if (ADroppedMs <= 0)
      return TChange::None;
    FSlow = true;
    FSinceMs = ANowMs;
    FKeptUpSinceMs = -1;
    FDroppedMs = ADroppedMs;
    return TChange::Started;
  }
  FDroppedMs += ADroppedMs;
  if (ADroppedMs > 0 || ALagMs >= ABoundMs / 4) {
    FKeptUpSinceMs = -1;
    return TChange::None;
  }
  if (FKeptUpSinceMs < 0)
    FKeptUpSinceMs = ANowMs;
  if (ANowMs - FKeptUpSinceMs < KEPT_UP_MS)
    return TChange::None;
  FSlow = false;
  return TChange::Ended;
}

std::int64_t TSlowUplinkSpell::LastedMs(std::int64_t ANowMs) const
{
  return (!FSlow && FKeptUpSinceMs >= 0 ? FKeptUpSinceMs : ANowMs) - FSinceMs;
}

TIcecastPCMStreamer::TIcecastPCMStreamer(const TIcecastTimeouts &ATimeouts)
    : FTimeouts(ATimeouts), FQueue(QUEUE_LIMIT_BYTES, QUEUE_KEEP_BYTES),
      FWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
  if (FWakeFd < 0)
    throw ETarvoError(QStringLiteral("The stream client could not be created: no event descriptor is available."));
}

TIcecastPCMStreamer::~TIcecastPCMStreamer()
{
  Disconnect();
  close(FWakeFd);
}

void TIcecastPCMStreamer::Configure(const QString &AHost, std::uint16_t APort, const QString &AMount,
                                    const QString &AUser, const QString &APass, int ASampleRate, int AChannels,
                                    TStreamAudioFormat AFormat, int ABitrateKbps)
{
  // These go into the request's text: a line break would let them add lines of their own.
  if (HasControlChar(AHost) || AHost.contains(QLatin1Char(' ')))
    throw ETarvoError(QStringLiteral("The stream server name must not contain blanks or control characters."));
  if (HasControlChar(AMount) || AMount.contains(QLatin1Char(' ')))
    throw ETarvoError(QStringLiteral("The stream mount point must not contain blanks or control characters."));
  if (HasControlChar(AUser) || AUser.contains(QLatin1Char(':')))
    throw ETarvoError(QStringLiteral("The stream user name must not contain colons or control characters."));
  int rate, channels, kbps;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FHost = AHost;
    FPort = APort;
    FMount = AMount;
    FUser = AUser;
    FPass = APass;
    FFormat = AFormat;
    if (ASampleRate > 0)
      FSampleRate = ASampleRate;
    if (AChannels > 0)
      FChannels = AChannels;
    if (ABitrateKbps > 0)
      FBitrateKbps = ABitrateKbps;
    FConnected = false;
    FQueue.Clear();
    FLastErr.clear();
    FLastLoggedErr.clear();
    FState = ssIdle;
    rate = FSampleRate;
    channels = FChannels;
    kbps = FBitrateKbps;
  }
  if (!FThread.joinable())
    FEncoder.reset();
  LogInfo(AREA, QStringLiteral("Configured stream target %1:%2%3 as user \"%4\", format %5, %6 kbps, %7 Hz, %8 channel(s).")
                    .arg(AHost, QString::number(APort), AMount, AUser, StreamFormatName(AFormat),
                         QString::number(kbps), QString::number(rate), QString::number(channels)));
}

void TIcecastPCMStreamer::Start()
{
  if (FThread.joinable())
    return;
  std::uint64_t drained;
  while (read(FWakeFd, &drained, sizeof(drained)) > 0) {
  }
  FTerminated = false;
  FAttempts = 0;
  FRefusedPauseMs = FTimeouts.RefusedPauseMs;
  FThread = std::thread(&TIcecastPCMStreamer::Execute, this);
}

void TIcecastPCMStreamer::EnqueuePCM(const std::int16_t *PCM, int FrameCount, int Channels)
{
  if (!PCM || FrameCount <= 0 || Channels <= 0)
    return;
  std::lock_guard<TAudioMutex> lock(FCrit);
  // Without a connection the block is not kept: a listener after a reconnection hears the
  // air as it is then, not the audio of the outage first and everything after it late.
  if (Channels != FChannels || !FConnected)
    return;
  FQueue.Append(PCM, static_cast<std::size_t>(FrameCount) * static_cast<std::size_t>(Channels) * 2);
  FAirFrames += FrameCount;
}

TStreamState TIcecastPCMStreamer::GetState() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FState;
}

QString TIcecastPCMStreamer::GetLastError() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FLastErr;
}

bool TIcecastPCMStreamer::GetConnected() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FConnected;
}

int TIcecastPCMStreamer::GetRetryPauseMs() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FRetryPauseMs;
}

void TIcecastPCMStreamer::Disconnect()
{
  LogInfo(AREA, QStringLiteral("Disconnect requested."));
  if (FThread.joinable()) {
    FTerminated = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = write(FWakeFd, &one, sizeof(one));
    {
      // Wakes a send or receive in progress at once; the thread closes the socket itself.
      std::lock_guard<TAudioMutex> lock(FCrit);
      if (FSocket >= 0)
        shutdown(FSocket, SHUT_RDWR);
    }
    FThread.join();
  }
  CloseSock();
  FEncoder.reset();
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FConnected = false;
    FQueue.Clear();
    FLastErr.clear();
    FRetryPauseMs = 0;
    FState = ssIdle;
  }
  LogInfo(AREA, QStringLiteral("Disconnected and stream queue cleared."));
}

void TIcecastPCMStreamer::SetState(TStreamState AState)
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  FState = AState;
}

void TIcecastPCMStreamer::SetLastErr(const QString &S)
{
  bool log = false;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FLastErr = S;
    if (!S.isEmpty() && !SameTextAscii(S, FLastLoggedErr)) {
      FLastLoggedErr = S;
      log = true;
    }
  }
  if (log)
    LogError(AREA, S);
}

void TIcecastPCMStreamer::DropConnection(const QString &AErr)
{
  bool log = false;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    if (!AErr.isEmpty()) {
      FLastErr = AErr;
      if (!SameTextAscii(AErr, FLastLoggedErr)) {
        FLastLoggedErr = AErr;
        log = true;
      }
    }
    FConnected = false;
    FQueue.Clear();
    FState = ssError;
  }
  EndSlowUplink(true);
  CloseSock();
  FEncoder.reset();
  if (log)
    LogError(AREA, QStringLiteral("Connection dropped: ") + AErr);
}

void TIcecastPCMStreamer::CloseSock()
{
  int fd;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    fd = FSocket;
    FSocket = -1;
  }
  if (fd >= 0)
    close(fd);
}

void TIcecastPCMStreamer::Pause(int AMs)
{
  pollfd p{FWakeFd, POLLIN, 0};
  const std::int64_t deadline = NowMs() + AMs;
  while (!FTerminated && poll(&p, 1, RemainingMs(deadline)) < 0 && errno == EINTR) {
  }
}

bool TIcecastPCMStreamer::WaitSocket(int AFd, short AEvents, std::int64_t ADeadlineMs)
{
  pollfd p[2] = {{AFd, AEvents, 0}, {FWakeFd, POLLIN, 0}};
  for (;;) {
    if (FTerminated)
      return false;
    const int timeout = RemainingMs(ADeadlineMs);
    if (timeout <= 0)
      return false;
    const int n = poll(p, 2, timeout);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0 || p[1].revents)
      return false;
    if (p[0].revents)
      return true;
  }
}

bool TIcecastPCMStreamer::ResolveHost(const QString &AHost, std::uint32_t &AAddress)
{
  const QByteArray host = AHost.toUtf8();
  in_addr dotted{};
  if (inet_pton(AF_INET, host.constData(), &dotted) == 1) {
    AAddress = dotted.s_addr;
    return true;
  }
  // getaddrinfo has no deadline of its own, so it runs on a helper thread that is left to
  // finish by itself when the deadline passes or the stream is stopped.
  struct TLookup {
    std::mutex M;
    std::condition_variable CV;
    bool Done = false;
    bool Found = false;
    std::uint32_t Address = 0;
  };
  auto lookup = std::make_shared<TLookup>();
  try {
    std::thread([lookup, host] {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo *res = nullptr;
      const int rc = getaddrinfo(host.constData(), nullptr, &hints, &res);
      std::lock_guard<std::mutex> lock(lookup->M);
      if (rc == 0 && res && res->ai_family == AF_INET) {
        lookup->Found = true;
        lookup->Address = reinterpret_cast<const sockaddr_in *>(res->ai_addr)->sin_addr.s_addr;
      }
      if (res)
        freeaddrinfo(res);
      lookup->Done = true;
      lookup->CV.notify_all();
    }).detach();
  } catch (const std::system_error &) {
    return false;
  }
  const std::int64_t deadline = NowMs() + FTimeouts.LookupMs;
  std::unique_lock<std::mutex> lock(lookup->M);
  while (!lookup->Done) {
    const int left = RemainingMs(deadline);
    if (FTerminated || left <= 0)
      return false;
    lookup->CV.wait_for(lock, std::chrono::milliseconds(std::min(left, 50)));
  }
  AAddress = lookup->Address;
  return lookup->Found;
}

bool TIcecastPCMStreamer::SendAll(const void *ABuf, std::size_t ALen, bool AAudio)
{
  if (ALen == 0)
    return false;
  const int fd = FSocket; // written only by this thread
  const auto *p = static_cast<const char *>(ABuf);
  const std::int64_t deadline = NowMs() + FTimeouts.SendMs;
  while (ALen > 0) {
    // MSG_NOSIGNAL: a peer that has gone away must give an error, not end the process.
    const ssize_t n = send(fd, p, ALen, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      ALen -= static_cast<std::size_t>(n);
      if (AAudio)
        FSentBytes += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // While the uplink holds the audio back, the air goes on into the queue: the bound is
      // kept meanwhile, not only once the block is out.
      const std::int64_t waitUntil = AAudio ? std::min(deadline, NowMs() + BACKLOG_CHECK_MS) : deadline;
      if (!WaitSocket(fd, POLLOUT, waitUntil)) {
        if (FTerminated || waitUntil == deadline || RemainingMs(deadline) == 0)
          return false;
        KeepWithinBound();
      }
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool TIcecastPCMStreamer::RecvLine(QString &ALine, std::int64_t ADeadlineMs)
{
  const int fd = FSocket;
  QByteArray line;
  while (line.size() < MAX_REPLY_LINE) {
    char c;
    const ssize_t n = recv(fd, &c, 1, 0);
    if (n == 0)
      return false;
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitSocket(fd, POLLIN, ADeadlineMs))
        continue;
      return false;
    }
    if (c == '\n')
      break;
    if (c != '\r')
      line.append(c);
  }
  ALine = QString::fromUtf8(line);
  return true;
}

QString TIcecastPCMStreamer::ReadRefusalReason(std::int64_t ADeadlineMs)
{
  // The headers, for the length of the body; the body ends there, or where the server closes.
  qint64 length = -1;
  int headerBytes = 0;
  QString header;
  while (RecvLine(header, ADeadlineMs) && !header.isEmpty()) {
    headerBytes += static_cast<int>(header.size()) + 2;
    if (headerBytes > MAX_REPLY_HEADER_BYTES)
      return QString();
    if (header.startsWith(QStringLiteral("content-length:"), Qt::CaseInsensitive))
      length = TrimText(header.mid(15)).toLongLong();
  }
  if (!header.isEmpty())
    return QString();
  const qint64 wanted = length >= 0 ? std::min<qint64>(length, MAX_REASON_BYTES) : MAX_REASON_BYTES;
  const int fd = FSocket;
  QByteArray body;
  while (body.size() < wanted) {
    char buf[MAX_REASON_BYTES];
    const ssize_t n = recv(fd, buf, static_cast<std::size_t>(wanted - body.size()), 0);
    if (n > 0) {
      body.append(buf, static_cast<qsizetype>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitSocket(fd, POLLIN, ADeadlineMs)) {
      continue;
    } else {
      break; // closed, failed or out of time: what arrived is the reason
    }
  }
  // A page of HTML or plain text: its words, in one line.
  static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
  static const QRegularExpression blanks(QStringLiteral("[\\s\\x00-\\x1F\\x7F]+"));
  QString reason = QString::fromUtf8(body).remove(tags).replace(blanks, QStringLiteral(" ")).trimmed();
  if (reason.size() > 200)
    reason = reason.left(200) + QStringLiteral("...");
  return reason;
}

TIcecastPCMStreamer::TConnectResult TIcecastPCMStreamer::ConnectIcecast()
{
  QString host, mount, user, pass;
  std::uint16_t port;
  TStreamAudioFormat format;
  int channels;
  bool announce;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FLastErr.clear();
    if (!FMount.startsWith(QLatin1Char('/')))
      FMount.prepend(QLatin1Char('/'));
    host = FHost;
    port = FPort;
    mount = FMount;
    user = FUser;
    pass = FPass;
    format = FFormat;
    channels = FChannels;
    announce = FLastLoggedErr.isEmpty();
  }
  // The rates the encoder really uses: the library may have held the bit rate below the one
  // asked, and resampled a low bit rate stream.
  const int kbps = FEncoder->GetBitrateKbps();
  const int rate = FEncoder->GetStreamSampleRate();
  ++FAttempts;
  if (announce)
    LogInfo(AREA, QStringLiteral("Connecting to Icecast %1:%2%3.").arg(host, QString::number(port), mount));
  CloseSock();

  // A failure caused by Disconnect waking us is no error of the server's.
  auto fail = [this](const QString &AErr, TConnectResult AResult = TConnectResult::Failed) {
    if (!FTerminated)
      SetLastErr(AErr);
    CloseSock();
    return AResult;
  };

  std::uint32_t address = 0;
  if (!ResolveHost(host, address))
    return fail(QStringLiteral("DNS lookup failed"));
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return fail(QStringLiteral("socket() failed"));
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FSocket = fd;
  }
  // A send buffer of about a second of the stream. What the kernel holds, listeners hear that
  // much late, and the client can drop none of it; auto-sized, it grows to megabytes (a minute
  // of audio) on a slow link. Set before connecting, as the window is agreed then. Linux
  // doubles the value asked (the double counts its own bookkeeping too, so somewhat less audio
  // fits) and keeps a minimum of about 4.5 KB.
  const int sendBuffer = std::max(1, kbps * 125 * SEND_BUFFER_MS / 1000 / 2);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = address;
  if (connect(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof(sa)) != 0) {
    if (errno != EINPROGRESS || !WaitSocket(fd, POLLOUT, NowMs() + FTimeouts.ConnectMs))
      return fail(QStringLiteral("connect() failed"));
    int soError = 0;
    socklen_t len = sizeof(soError);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0)
      return fail(QStringLiteral("connect() failed"));
  }

  const QByteArray credentials = (user + QLatin1Char(':') + pass).toUtf8().toBase64();
  const QString crlf = QStringLiteral("\r\n");
  const QString request =
      QStringLiteral("SOURCE ") + mount + QStringLiteral(" HTTP/1.0") + crlf + QStringLiteral("Host: ") + host +
      QLatin1Char(':') + QString::number(port) + crlf + QStringLiteral("User-Agent: Tarvo Playout") + crlf +
      QStringLiteral("Authorization: Basic ") + QString::fromLatin1(credentials) + crlf + QStringLiteral("Content-Type: ") +
      ContentTypeFor(format) + crlf + QStringLiteral("Ice-Name: Tarvo") + crlf +
      QStringLiteral("Ice-Description: Tarvo Playout") + crlf + QStringLiteral("Ice-URL: http://localhost/") + crlf +
      QStringLiteral("Ice-Genre: Various") + crlf + QStringLiteral("Ice-Public: 0") + crlf +
      QStringLiteral("Ice-Audio-Info: samplerate=%1;channels=%2;bitrate=%3").arg(rate).arg(channels).arg(kbps) + crlf +
      crlf;
  const QByteArray bytes = request.toUtf8();
  if (!SendAll(bytes.constData(), static_cast<std::size_t>(bytes.size())))
    return fail(QStringLiteral("send headers failed"));

  // One deadline for the whole reply: a server that trickles bytes cannot hold us longer.
  const std::int64_t replyDeadline = NowMs() + FTimeouts.ReplyMs;
  QString reply;
  if (!RecvLine(reply, replyDeadline))
    return fail(QStringLiteral("no response from server"));
  const int status = ReplyStatusCode(reply);
  if (status == 200) {
    LogInfo(AREA, QStringLiteral("Icecast source login accepted: ") + reply);
    return TConnectResult::Connected;
  }
  if (status == 401)
    return fail(QStringLiteral("source login rejected for %1 as user \"%2\": %3").arg(mount, user, reply),
                TConnectResult::Refused);
  // The status line says only "Forbidden"; the body says why ("Mountpoint in use").
  QString refusal = QStringLiteral("server rejected: ") + reply;
  if (status > 0) {
    const QString reason = ReadRefusalReason(replyDeadline);
    if (!reason.isEmpty() && !reply.contains(reason, Qt::CaseInsensitive))
      refusal += QStringLiteral(": ") + reason;
  }
  return fail(refusal, status == 403 ? TConnectResult::Refused : TConnectResult::Failed);
}

void TIcecastPCMStreamer::EnsureEncoder()
{
  if (FEncoder)
    return;
  TStreamAudioFormat format;
  int rate, channels, kbps;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    format = FFormat;
    rate = FSampleRate;
    channels = FChannels;
    kbps = FBitrateKbps;
  }
  // Outside the lock: loading a library takes far longer than the audio thread may wait.
  FEncoder = CreateEncoder(format, rate, channels, kbps);
}

std::size_t TIcecastPCMStreamer::PopPCMChunk(std::vector<std::uint8_t> &APCM, std::int64_t &AAirFrame)
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  AAirFrame = FAirFrames - static_cast<std::int64_t>(FQueue.Size()) / (static_cast<std::int64_t>(FChannels) * 2);
  return FQueue.Pop(APCM.data(), APCM.size());
}

void TIcecastPCMStreamer::KeepWithinBound()
{
  if (!FEncoder || FSocket < 0)
    return;
  const auto frameBytes = static_cast<std::int64_t>(FEncoder->GetChannels()) * 2;
  const double framesPerMs = FEncoder->GetSampleRate() / 1000.0;
  const double boundMs = FTimeouts.MaxBehindMs;
  const std::int64_t now = NowMs();
  // The encoded bytes out of the socket so far: the kernel's send queue holds those not yet
  // sent, or sent and not yet acknowledged.
  int kernel = 0;
  if (ioctl(FSocket, SIOCOUTQ, &kernel) != 0 || kernel < 0)
    kernel = 0;
  const std::int64_t out = std::max<std::int64_t>(0, FSentBytes - kernel);
  // The pace of the link, over a second at least; what the socket holds (and what is not yet
  // handed to it) leaves at that pace.
  if (now - FLinkMarkMs >= LINK_PACE_SPAN_MS) {
    FLinkBytesPerMs =
        std::max(0.001, static_cast<double>(out - FLinkMarkBytes) / static_cast<double>(now - FLinkMarkMs));
    FLinkMarkMs = now;
    FLinkMarkBytes = out;
  }
  const double drainMs = static_cast<double>(FEncodedBytes - out) / FLinkBytesPerMs;
  // The time a second of queued audio takes to leave: the stream's rate over the link's, but
  // no less than a second, which the air takes to make it.
  const double queuePace = std::max(1.0, FEncoder->GetBitrateKbps() / 8.0 / FLinkBytesPerMs);

  // The air frame of the oldest audio not yet out: in the socket, else in the encoder, else
  // (below) the queue's first.
  while (!FEncodedStretches.empty() && FEncodedStretches.front().EndByte <= out)
    FEncodedStretches.pop_front();
  std::int64_t oldest = FEncodingFrom;
  if (!FEncodedStretches.empty()) {
    const TEncodedStretch &s = FEncodedStretches.front();
    const std::int64_t into = std::max<std::int64_t>(0, out - s.StartByte);
    oldest = s.StartFrame + into * (s.EndFrame - s.StartFrame) / std::max<std::int64_t>(1, s.EndByte - s.StartByte);
  }
  double behindMs, lateMs, droppedMs = 0;
  {
    // Counting and moving the ring's start only: the audio thread waits for nothing longer.
    std::lock_guard<TAudioMutex> lock(FCrit);
    const std::int64_t queued = static_cast<std::int64_t>(FQueue.Size()) / frameBytes;
    // How far behind the latest of the queued audio would reach the listeners: the first
    // frame is as old as the queue and leaves after the socket's drain, the last leaves after
    // that and the whole queue's.
    lateMs = drainMs + static_cast<double>(queued) / framesPerMs * queuePace;
    // Beyond the bound the oldest are dropped, leaving half the bound to spare.
    if (lateMs > boundMs) {
      const auto keep = static_cast<std::int64_t>(std::max(0.0, boundMs / 2 - drainMs) / queuePace * framesPerMs);
      if (queued > keep) {
        const std::size_t dropped = FQueue.DropOldest(static_cast<std::size_t>((queued - keep) * frameBytes));
        droppedMs = static_cast<double>(dropped) / static_cast<double>(frameBytes) / framesPerMs;
      }
    }
    if (oldest < 0)
      oldest = FAirFrames - static_cast<std::int64_t>(FQueue.Size()) / frameBytes;
    behindMs = static_cast<double>(FAirFrames - oldest) / framesPerMs;
  }
  FBehindMs = static_cast<int>(std::lround(behindMs));
  const TSlowUplinkSpell::TChange change = FSlowSpell.Measure(now, std::max(behindMs, lateMs), droppedMs, boundMs);
  // The flag is written by this thread only, after the line: the bar's line follows the client's.
  if (change == TSlowUplinkSpell::TChange::Started) {
    LogWarn(AREA, QStringLiteral("Uplink too slow for the stream: its oldest audio is dropped to keep listeners within "
                                 "%1 s of the air.")
                      .arg(QString::number(boundMs / 1000, 'f', 1)));
    FUplinkTooSlow = true;
  }
  // What the socket holds cannot be dropped: a link too slow even for that is given up.
  if (behindMs > 2 * boundMs)
    throw ETarvoError(QStringLiteral("uplink too slow: the stream fell %1 s behind the air")
                          .arg(QString::number(2 * boundMs / 1000, 'f', 0)));
  if (change == TSlowUplinkSpell::TChange::Ended)
    EndSlowUplink(false);
}

void TIcecastPCMStreamer::EndSlowUplink(bool AConnectionEnded)
{
  if (AConnectionEnded)
    FBehindMs = 0;
  if (!FUplinkTooSlow)
    return;
  const QString dropped = QString::number(FSlowSpell.DroppedMs() / 1000, 'f', 1);
  const QString lasted = QString::number(static_cast<double>(FSlowSpell.LastedMs(NowMs())) / 1000, 'f', 1);
  const QString text = AConnectionEnded
                           ? QStringLiteral("Uplink too slow until the connection ended: %1 s of audio dropped in %2 s.")
                           : QStringLiteral("Uplink keeps up again: %1 s of audio dropped in %2 s.");
  LogInfo(AREA, text.arg(dropped, lasted));
  FSlowSpell.Clear();
  FUplinkTooSlow = false;
}

void TIcecastPCMStreamer::Execute()
{
  std::vector<std::uint8_t> chunk(CHUNK_BYTES);
  std::vector<std::uint8_t> encoded(ENCODED_BUFFER_BYTES);
  bool connected = false;
  // After a failed attempt: its pause is shown, then waited.
  const auto retryAfter = [this](int APauseMs) {
    SetState(ssError);
    {
      std::lock_guard<TAudioMutex> lock(FCrit);
      FRetryPauseMs = APauseMs;
    }
    Pause(APauseMs);
  };
  while (!FTerminated) {
    if (!connected) {
      SetState(ssConnecting);
      // Every connection starts a fresh stream. The encoder comes first: the request
      // announces the bit rate it really uses.
      FEncoder.reset();
      try {
        EnsureEncoder();
      } catch (const std::exception &E) {
        SetLastErr(ExceptionMessage(E));
        retryAfter(RECONNECT_PAUSE_MS);
        continue;
      }
      const TConnectResult result = ConnectIcecast();
      if (result == TConnectResult::Refused) {
        // The server answered and said no: asking again at once changes nothing.
        const int pause = FRefusedPauseMs;
        FRefusedPauseMs = std::min(FRefusedPauseMs * 2, FTimeouts.RefusedPauseMaxMs);
        retryAfter(pause);
        continue;
      }
      if (result == TConnectResult::Failed) {
        retryAfter(RECONNECT_PAUSE_MS);
        continue;
      }
      FRefusedPauseMs = FTimeouts.RefusedPauseMs;
      {
        std::lock_guard<TAudioMutex> lock(FCrit);
        FConnected = true;
        FState = ssConnected;
        FLastErr.clear();
        FLastLoggedErr.clear();
        FRetryPauseMs = 0;
      }
      connected = true;
      FEncodedStretches.clear();
      FEncodedBytes = FSentBytes = FLinkMarkBytes = 0;
      FEncodingFrom = -1;
      // Until it is measured, the link is taken to keep up.
      FLinkMarkMs = NowMs();
      FLinkBytesPerMs = FEncoder->GetBitrateKbps() / 8.0;
      LogInfo(AREA, QStringLiteral("Stream thread connected and encoder ready."));
      continue;
    }

    try {
      KeepWithinBound();
      std::int64_t airFrame = 0;
      const std::size_t n = PopPCMChunk(chunk, airFrame);
      if (n == 0) {
        Pause(IDLE_PAUSE_MS);
        continue;
      }
      EnsureEncoder();
      const int frames = static_cast<int>(n / (static_cast<std::size_t>(FEncoder->GetChannels()) * 2));
      if (frames == 0)
        continue;
      if (FEncodingFrom < 0)
        FEncodingFrom = airFrame;
      const int bytes = FEncoder->EncodePCM16Interleaved(reinterpret_cast<const std::int16_t *>(chunk.data()), frames,
                                                         encoded.data(), static_cast<int>(encoded.size()));
      if (bytes <= 0)
        continue;
      FEncodedStretches.push_back({FEncodedBytes, FEncodedBytes + bytes, FEncodingFrom, airFrame + frames});
      FEncodedBytes += bytes;
      FEncodingFrom = -1;
      if (!SendAll(encoded.data(), static_cast<std::size_t>(bytes), true)) {
        if (FTerminated)
          break;
        DropConnection(QStringLiteral("send audio failed"));
        connected = false;
        retryAfter(SEND_FAILURE_PAUSE_MS);
      }
    } catch (const std::exception &E) {
      DropConnection(ExceptionMessage(E));
      connected = false;
      retryAfter(SEND_FAILURE_PAUSE_MS);
    }
  }
  EndSlowUplink(true);
  CloseSock();
  FEncoder.reset();
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FConnected = false;
    FState = ssIdle;
    FRetryPauseMs = 0;
  }
  LogInfo(AREA, QStringLiteral("Stream thread stopped."));
}

} // namespace tarvo
