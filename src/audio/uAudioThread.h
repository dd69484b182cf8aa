#pragma once
// What the threads that feed a sound device need of the system: a lock that a waiting audio
// thread can never be starved behind, and a priority above the rest of a busy machine.
//
// The audio callback must meet its deadline every few milliseconds. On a loaded machine a
// thread of normal priority that holds a lock the callback wants (the user-interface thread
// setting a player's fades, say) can be put aside by the scheduler for tens of milliseconds,
// and the callback waits with it: the device runs dry. A priority-inheriting lock lends the
// waiting audio thread's priority to the holder, which then finishes its few instructions at
// once. The audio thread itself runs at a real-time priority where the system allows it, so
// that the work beside it (a build, the encoder, the database) cannot keep it off a processor.

#include <QString>
#include <pthread.h>

namespace tarvo {

// A mutex (BasicLockable and Lockable, for std::lock_guard and std::unique_lock) whose holder
// inherits the priority of a real-time thread waiting for it. Not recursive.
class TAudioMutex {
public:
  TAudioMutex();
  ~TAudioMutex();
  TAudioMutex(const TAudioMutex &) = delete;
  TAudioMutex &operator=(const TAudioMutex &) = delete;

  void lock();
  void unlock();
  bool try_lock();

private:
  pthread_mutex_t FMutex;
};

// How the calling audio thread was raised.
enum TAudioThreadPriority {
  atpNotYet,  // no block has been mixed on it yet
  atpRealTime,// SCHED_FIFO at AUDIO_THREAD_RT_PRIORITY
  atpRaised,  // a real-time policy was refused, a higher nice value was given
  atpNormal,  // the system allowed neither
};

// Below the sound server's own real-time threads (PulseAudio takes 5), above everything else.
inline constexpr int AUDIO_THREAD_RT_PRIORITY = 3;
// The nice value asked for where a real-time policy is refused.
inline constexpr int AUDIO_THREAD_NICE = -11;

// Raises the calling thread to AUDIO_THREAD_RT_PRIORITY (SCHED_FIFO), else to nice
// AUDIO_THREAD_NICE. One system call or two; allocates nothing, logs nothing, so the audio
// callback may call it on its first block. AError gets the errno of the last refusal.
TAudioThreadPriority RaiseAudioThreadPriority(int &AError);

// For the log: "real-time priority (SCHED_FIFO 3)", or what was refused and why.
QString AudioThreadPriorityText(TAudioThreadPriority APriority, int AError);

} // namespace tarvo
