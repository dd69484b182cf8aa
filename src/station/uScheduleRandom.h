#pragma once
// The one source of chance in the log build: the rotation's pick among the near-best
// candidates. The build seeds the active generator once at its start, from the clock, so two
// builds differ while one build is a fixed function of its seed, its database and its range.
//
// The active generator is process-wide and replaceable, like the clock: a test installs its
// own with TScopedScheduleRandom and so fixes every pick. A log build runs on one thread at a
// time, but the fill of the hour on air (on the console's database worker) may pick while a
// build runs elsewhere: the program's generator takes one draw at a time, and a build's picks
// are then a fixed function of its seed only when nothing else picks meanwhile.

#include <cstdint>
#include <mutex>
#include <random>

namespace tarvo {

class IScheduleRandom {
public:
  virtual ~IScheduleRandom() = default;
  // Starts the sequence again from ASeed.
  virtual void Seed(std::uint64_t ASeed) = 0;
  // A whole number in 0 .. ACount - 1, each equally likely; 0 when ACount is below 2.
  virtual int Below(int ACount) = 0;
};

// The generator of the program: a Mersenne twister.
class TMersenneScheduleRandom : public IScheduleRandom {
public:
  explicit TMersenneScheduleRandom(std::uint64_t ASeed = 0) : FEngine(ASeed) {}
  void Seed(std::uint64_t ASeed) override;
  int Below(int ACount) override;

private:
  std::mutex FLock;
  std::mt19937_64 FEngine;
};

// A generator whose sequence depends on its own seed only: the seed a build offers is
// ignored, so a test fixes every pick whatever the clock says.
class TFixedSeedScheduleRandom : public TMersenneScheduleRandom {
public:
  explicit TFixedSeedScheduleRandom(std::uint64_t ASeed) : TMersenneScheduleRandom(ASeed), FSeed(ASeed) {}
  void Seed(std::uint64_t) override { TMersenneScheduleRandom::Seed(FSeed); }

private:
  std::uint64_t FSeed;
};

// The active generator.
IScheduleRandom &ScheduleRandom();
// Seeds the active generator from the clock (uDateTime Now()); once at the start of a build.
void RandomizeScheduleRandom();

// Replaces the active generator while the guard lives.
class TScopedScheduleRandom {
public:
  explicit TScopedScheduleRandom(IScheduleRandom *ARandom);
  ~TScopedScheduleRandom();
  TScopedScheduleRandom(const TScopedScheduleRandom &) = delete;
  TScopedScheduleRandom &operator=(const TScopedScheduleRandom &) = delete;

private:
  IScheduleRandom *FPrevious;
};

} // namespace tarvo
