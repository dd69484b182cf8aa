#include "uSoundMemory.h"

#include <malloc.h>
#include <mutex>

namespace tarvo {

void PrepareSoundMemory()
{
  static std::once_flag once;
  // A fixed threshold also stops the library from raising it after a mapped block is freed.
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, static_cast<int>(SOUND_MAPPED_MIN_BYTES)); });
}

} // namespace tarvo
