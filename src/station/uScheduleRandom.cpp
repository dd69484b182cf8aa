/*
 * Keeps the program's Mersenne generator as the active one until a scoped guard swaps the atomic
 * pointer. Reseeding and drawing lock that generator's mutex, so concurrent picks take one draw at
 * a time.
 */
#include "uScheduleRandom.h"

#include "uDateTime.h"

#include <atomic>

namespace tarvo {

namespace {

TMersenneScheduleRandom GProgramRandom;
std::atomic<IScheduleRandom *> GRandom{&GProgramRandom};

} // namespace

void TMersenneScheduleRandom::Seed(std::uint64_t ASeed)
{
  std::lock_guard<std::mutex> lock(FLock);
  FEngine.seed(ASeed);
}

int TMersenneScheduleRandom::Below(int ACount)
{
  // Returns without drawing, so a count below 2 leaves the sequence where it was.
  if (ACount < 2)
    return 0;
  std::lock_guard<std::mutex> lock(FLock);
  return std::uniform_int_distribution<int>(0, ACount - 1)(FEngine);
}

IScheduleRandom &ScheduleRandom() { return *GRandom.load(); }

void RandomizeScheduleRandom() { ScheduleRandom().Seed(static_cast<std::uint64_t>(Now().MSecs())); }

// Keeps the replaced generator so that nested guards restore in reverse order.
TScopedScheduleRandom::TScopedScheduleRandom(IScheduleRandom *ARandom) : FPrevious(GRandom.exchange(ARandom)) {}

TScopedScheduleRandom::~TScopedScheduleRandom() { GRandom.store(FPrevious); }

} // namespace tarvo
