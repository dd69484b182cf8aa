#include "TcpRelay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarvo::test {

namespace {

// Of a link that may be slowed, in bytes: its receive buffer (Linux doubles it and keeps a
// minimum) and its window.
constexpr int SLOW_LINK_RECEIVE_BUFFER = 2048;
// While the uplink is held to a rate: how often the relay looks again, and the most it lets
// pass at once (in seconds of the rate).
constexpr int RATE_TICK_MS = 10;
constexpr double RATE_BURST_S = 0.05;

int ConnectLoopback(int APort)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(APort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int AFd, const char *AData, ssize_t ASize)
{
  while (ASize > 0) {
    const ssize_t sent = ::send(AFd, AData, static_cast<size_t>(ASize), MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    AData += sent;
    ASize -= sent;
  }
  return true;
}

} // namespace

TTcpRelay::TTcpRelay(int ATargetPort, QByteArray AMarker, std::function<void()> AOnMarker)
    : FTargetPort(ATargetPort), FMarker(std::move(AMarker)), FOnMarker(std::move(AOnMarker))
{
  Open(0);
}

TTcpRelay::TTcpRelay(int ATargetPort) : FTargetPort(ATargetPort)
{
  Open(SLOW_LINK_RECEIVE_BUFFER);
}

QByteArray TTcpRelay::Uplink() const
{
  std::lock_guard<std::mutex> lock(FUplinkLock);
  return FUplink;
}

void TTcpRelay::Open(int AReceiveBuffer)
{
  FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Accepted connections take the listener's receive buffer and window limit: the program
  // may have no more than that on its way to the relay.
  if (FListener >= 0 && AReceiveBuffer > 0) {
    ::setsockopt(FListener, SOL_SOCKET, SO_RCVBUF, &AReceiveBuffer, sizeof AReceiveBuffer);
    ::setsockopt(FListener, IPPROTO_TCP, TCP_WINDOW_CLAMP, &AReceiveBuffer, sizeof AReceiveBuffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(FListener, 16) != 0 || ::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
      ::pipe2(FWake, O_CLOEXEC) != 0) {
    if (FListener >= 0)
      ::close(FListener);
    FListener = -1;
    return;
  }
  FPort = ntohs(address.sin_port);
  FThread = std::thread([this] { Run(); });
}

TTcpRelay::~TTcpRelay()
{
  if (FThread.joinable()) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(FWake[1], &byte, 1);
    FThread.join();
  }
  for (const int fd : {FListener, FWake[0], FWake[1]})
    if (fd >= 0)
      ::close(fd);
}

void TTcpRelay::Run()
{
  // Each connection as its two ends: the program's and the server's.
  std::vector<std::pair<int, int>> links;
  std::vector<int> held; // connections made after the marker, never answered
  // What the uplink may still pass while it is held to a rate (bytes), and when that was
  // last topped up (evenly) or given its last lump.
  double allowance = 0;
  auto toppedUp = std::chrono::steady_clock::now();
  auto lumpAt = toppedUp;
  const auto closeLink = [&links](size_t AIndex) {
    ::close(links[AIndex].first);
    ::close(links[AIndex].second);
    links.erase(links.begin() + static_cast<std::ptrdiff_t>(AIndex));
  };
  for (;;) {
    const int rate = FUplinkRate.load();
    const auto now = std::chrono::steady_clock::now();
    const int lumpMs = FUplinkLumpMs.load();
    if (rate >= 0 && lumpMs > 0) {
      if (now - lumpAt >= std::chrono::milliseconds(lumpMs)) {
        allowance = rate * lumpMs / 1000.0; // what a lump leaves unused is not kept
        lumpAt = now;
      }
    } else if (rate >= 0)
      allowance = std::min(allowance + rate * std::chrono::duration<double>(now - toppedUp).count(),
                           std::max(1.0, rate * RATE_BURST_S));
    toppedUp = now;
    // An uplink out of allowance is not read (a negative descriptor is left out by poll).
    const bool uplinkOpen = rate < 0 || allowance >= 1;
    std::vector<pollfd> polled{{FWake[0], POLLIN, 0}, {FListener, POLLIN, 0}};
    for (const auto &[client, server] : links) {
      polled.push_back({uplinkOpen ? client : -1, POLLIN, 0});
      polled.push_back({server, POLLIN, 0});
    }
    if (::poll(polled.data(), polled.size(), rate >= 0 ? RATE_TICK_MS : -1) < 0)
      continue;
    if (polled[0].revents != 0)
      break;
    // Connections first closed or relayed from the back, so the indexes ahead stay valid.
    for (size_t i = links.size(); i-- > 0;) {
      const pollfd &fromClient = polled[2 + 2 * i];
      const pollfd &fromServer = polled[3 + 2 * i];
      char buffer[65536];
      bool open = true;
      if (fromClient.revents != 0) {
        const size_t wanted = rate < 0 ? sizeof buffer : std::min(sizeof buffer, static_cast<size_t>(allowance));
        const ssize_t got = ::recv(links[i].first, buffer, wanted, 0);
        if (got > 0 && rate >= 0)
          allowance -= static_cast<double>(got);
        if (got > 0 && !FMarker.isEmpty() && !FMarkerSeen.load() &&
            QByteArray::fromRawData(buffer, got).contains(FMarker)) {
          if (FOnMarker)
            FOnMarker();
          FMarkerSeen.store(true);
        }
        // From the marker on, nothing more passes either way (what comes is read and
        // dropped): the program hears nothing, whatever the server still does.
        open = got > 0 && (FMarkerSeen.load() || SendAll(links[i].second, buffer, got));
        if (open && !FMarkerSeen.load()) {
          std::lock_guard<std::mutex> lock(FUplinkLock);
          FUplink.append(buffer, got);
        }
      }
      if (open && fromServer.revents != 0) {
        const ssize_t got = ::recv(links[i].second, buffer, sizeof buffer, 0);
        open = got > 0 && (FMarkerSeen.load() || SendAll(links[i].first, buffer, got));
      }
      if (!open)
        closeLink(i);
    }
    if (polled[1].revents != 0) {
      const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0)
        ++FConnections;
      if (client >= 0 && FMarkerSeen.load()) {
        held.push_back(client); // waits for a greeting that never comes
      } else if (client >= 0) {
        const int server = ConnectLoopback(FTargetPort);
        if (server >= 0)
          links.emplace_back(client, server);
        else
          ::close(client);
      }
    }
  }
  while (!links.empty())
    closeLink(links.size() - 1);
  for (const int client : held)
    ::close(client);
}

} // namespace tarvo::test
