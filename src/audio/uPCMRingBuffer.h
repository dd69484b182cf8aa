#pragma once
// A byte ring of fixed capacity for PCM waiting to be streamed. Its memory is taken once, so
// appending from the audio thread never allocates. Not locked: its owner guards it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo {

class TPCMRingBuffer {
public:
  // AKeepAfterTrim <= ACapacity; both multiples of every frame size in use, so trimming
  // never splits a frame.
  TPCMRingBuffer(std::size_t ACapacity, std::size_t AKeepAfterTrim);

  // Appends ABytes. When the contents would grow beyond the capacity, only the newest
  // AKeepAfterTrim bytes stay (the oldest audio is dropped).
  void Append(const void *AData, std::size_t ABytes);
  // Moves up to AMax of the oldest bytes to ADest; returns how many.
  std::size_t Pop(void *ADest, std::size_t AMax);
  // Drops up to ABytes of the oldest bytes without copying anything; returns how many.
  std::size_t DropOldest(std::size_t ABytes);
  std::size_t Size() const { return FSize; }
  void Clear() { FHead = FSize = 0; }

private:
  void CopyIn(const std::uint8_t *AData, std::size_t ABytes);

  std::vector<std::uint8_t> FBuf;
  std::size_t FKeep;
  std::size_t FHead = 0; // index of the oldest byte
  std::size_t FSize = 0;
};

} // namespace tarvo
