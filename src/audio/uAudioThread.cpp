/*
 * Wraps a pthread mutex set up for priority inheritance so that std::lock_guard can use it, raises
 * the calling thread's scheduling priority, and turns the outcome into a log line.
 * RaiseAudioThreadPriority tries SCHED_FIFO first and falls back to a per-thread nice value,
 * handing back the errno of the last refusal. AudioThreadPriorityText takes that pair and names
 * the result.
 */
#include "uAudioThread.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvo {

TAudioMutex::TAudioMutex()
{
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // Where the system has no priority inheritance the lock is a plain mutex.
  pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
  pthread_mutex_init(&FMutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

TAudioMutex::~TAudioMutex() { pthread_mutex_destroy(&FMutex); }

void TAudioMutex::lock() { pthread_mutex_lock(&FMutex); }

void TAudioMutex::unlock() { pthread_mutex_unlock(&FMutex); }

bool TAudioMutex::try_lock() { return pthread_mutex_trylock(&FMutex) == 0; }

TAudioThreadPriority RaiseAudioThreadPriority(int &AError)
{
  sched_param parameters{};
  parameters.sched_priority = AUDIO_THREAD_RT_PRIORITY;
  // pthread_setschedparam returns the error number itself rather than setting errno, so it goes
  // straight into AError.
  AError = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
  if (AError == 0)
    return atpRealTime;
  // The nice value of one thread: Linux keeps it per thread, named by the thread's id.
  const auto thread = static_cast<id_t>(syscall(SYS_gettid));
  if (setpriority(PRIO_PROCESS, thread, AUDIO_THREAD_NICE) == 0)
    return atpRaised;
  // setpriority reports through errno, unlike the call above; this refusal replaces the SCHED_FIFO
  // one in AError.
  AError = errno;
  return atpNormal;
}

QString AudioThreadPriorityText(TAudioThreadPriority APriority, int AError)
{
  // Computed before the switch for every case, though only atpRaised and atpNormal use it.
  const QString why = QString::fromLocal8Bit(std::strerror(AError));
  switch (APriority) {
  case atpNotYet:
    return QStringLiteral("not started");
  case atpRealTime:
    return QStringLiteral("real-time priority (SCHED_FIFO %1)").arg(AUDIO_THREAD_RT_PRIORITY);
  case atpRaised:
    return QStringLiteral("nice %1 (real-time priority refused: %2)").arg(AUDIO_THREAD_NICE).arg(why);
  case atpNormal:
    return QStringLiteral("normal priority (no higher priority allowed: %1)").arg(why);
  }
  return QString();
}

} // namespace tarvo
