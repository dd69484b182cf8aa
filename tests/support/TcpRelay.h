#pragma once
// A TCP relay between a program under test and a server (on loopback), which sees what the
// program sends: when a chunk carries a marker (a statement's text), it runs a hook and from
// then on passes nothing more either way, as a server that has stopped. A test uses it to
// stop the server at the moment a given step of the program has begun asking it, which no
// log line shows from outside.
//
// Without a marker it is a link whose uplink (program to server) the test can slow down or
// hold, keeping what passed that way for the test to read.
//
// The relay runs on a thread of its own, so a test may block (waiting for a process) while
// it forwards.

#include <QByteArray>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvo::test {

class TTcpRelay {
public:
  // Relays connections to 127.0.0.1:ATargetPort. When a chunk the client sends contains
  // AMarker (not empty), AOnMarker runs once on the relay's thread, and that chunk and all
  // that follows are held back.
  TTcpRelay(int ATargetPort, QByteArray AMarker, std::function<void()> AOnMarker);
  // A link that may be slowed: the relay's own receive buffer is kept to a few kilobytes, so
  // what the link cannot take backs up at the program, as behind a slow line, not here.
  explicit TTcpRelay(int ATargetPort);
  // Stops relaying and closes every connection.
  ~TTcpRelay();
  TTcpRelay(const TTcpRelay &) = delete;
  TTcpRelay &operator=(const TTcpRelay &) = delete;

  // Where the program is to connect; 0 when the relay could not listen.
  int Port() const { return FPort; }
  // Whether the marker was seen (any thread).
  bool MarkerSeen() const { return FMarkerSeen.load(); }

  // Holds the uplink to ABytesPerSecond (0: nothing passes; below 0: no limit, the default).
  // With ALumpMs > 0 the rate passes in lumps, ALumpMs' worth once every ALumpMs, as through a
  // shaper whose bucket holds one lump; otherwise evenly. Any thread; applies at once.
  void SetUplinkRate(int ABytesPerSecond, int ALumpMs = 0)
  {
    FUplinkLumpMs.store(ALumpMs);
    FUplinkRate.store(ABytesPerSecond);
  }
  // Every byte passed from the program to the server so far, in order (any thread).
  QByteArray Uplink() const;
  // Connections accepted so far.
  int Connections() const { return FConnections.load(); }

private:
  void Open(int AReceiveBuffer);
  void Run();

  int FTargetPort;
  QByteArray FMarker;
  std::function<void()> FOnMarker;
  int FListener = -1;
  int FPort = 0;
  int FWake[2] = {-1, -1}; // [1] written by the destructor to end Run
  std::atomic<bool> FMarkerSeen{false};
  std::atomic<int> FUplinkRate{-1};
  std::atomic<int> FUplinkLumpMs{0};
  std::atomic<int> FConnections{0};
  mutable std::mutex FUplinkLock;
  QByteArray FUplink;
  std::thread FThread;
};

} // namespace tarvo::test
