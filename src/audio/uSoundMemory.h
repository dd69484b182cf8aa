#pragma once
// Where the memory of a sound comes from, so that it goes back to the system when the sound
// is let go of.
//
// A sound is loaded whole, tens of megabytes each, and is read on one thread and freed on
// another. By default the C library serves a block of up to 32 MiB from its arenas once a
// block of that size has been freed (its threshold for mapping a block of its own rises to
// the largest block freed so far), and an arena keeps the pages of what is freed in it: a
// worker thread's arena gives back the free space at its end only beyond twice that
// threshold, and malloc_trim leaves it alone. Over an hour of carts the process would hold
// far more than the sounds it has loaded.

#include <cstddef>

namespace tarvo {

// From this size on, a block has a mapping of its own (a sound of about 6 s in stereo).
inline constexpr std::size_t SOUND_MAPPED_MIN_BYTES = 1024 * 1024;

// Makes the C library map every block of SOUND_MAPPED_MIN_BYTES or more on its own and unmap
// it when it is freed, on whatever thread that happens. Done once per process, before the
// first sound is allocated; later calls do nothing.
void PrepareSoundMemory();

} // namespace tarvo
