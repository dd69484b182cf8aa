/*
 * Keeps PCM bytes in one fixed circular vector whose whole state is FHead and FSize; the write
 * position is derived from them. Append trims from the oldest end when the new bytes would not fit
 * and then writes through CopyIn, while Pop and DropOldest take bytes from the oldest end.
 */
#include "uPCMRingBuffer.h"

#include <algorithm>
#include <cstring>

namespace tarvo {

TPCMRingBuffer::TPCMRingBuffer(std::size_t ACapacity, std::size_t AKeepAfterTrim)
    : FBuf(ACapacity), FKeep(std::min(AKeepAfterTrim, ACapacity))
{
}

void TPCMRingBuffer::CopyIn(const std::uint8_t *AData, std::size_t ABytes)
{
  const std::size_t cap = FBuf.size();
  // Callers make sure FSize + ABytes fits the capacity first. Example: capacity 8, head 6, size 1
  // gives tail 7, so 3 bytes go 1 to index 7 and 2 to indexes 0..1.
  std::size_t tail = (FHead + FSize) % cap;
  const std::size_t first = std::min(ABytes, cap - tail);
  std::memcpy(FBuf.data() + tail, AData, first);
  std::memcpy(FBuf.data(), AData + first, ABytes - first);
  FSize += ABytes;
}

void TPCMRingBuffer::Append(const void *AData, std::size_t ABytes)
{
  const auto *data = static_cast<const std::uint8_t *>(AData);
  if (ABytes == 0 || FBuf.empty())
    return;
  if (FSize + ABytes > FBuf.size()) {
    if (ABytes >= FKeep) {
      // The block alone fills what is kept: only its newest part stays.
      FHead = FSize = 0;
      // Skip the older part of the block so that only its last FKeep bytes are written, into a
      // ring just emptied.
      data += ABytes - FKeep;
      ABytes = FKeep;
    } else {
      DropOldest(FSize + ABytes - FKeep); // < FSize, as ABytes < FKeep
    }
  }
  CopyIn(data, ABytes);
}

std::size_t TPCMRingBuffer::Pop(void *ADest, std::size_t AMax)
{
  auto *dest = static_cast<std::uint8_t *>(ADest);
  const std::size_t n = std::min(AMax, FSize);
  if (n == 0)
    return 0;
  const std::size_t first = std::min(n, FBuf.size() - FHead);
  std::memcpy(dest, FBuf.data() + FHead, first);
  std::memcpy(dest + first, FBuf.data(), n - first);
  return DropOldest(n);
}

std::size_t TPCMRingBuffer::DropOldest(std::size_t ABytes)
{
  const std::size_t n = std::min(ABytes, FSize);
  if (n == 0)
    return 0;
  FHead = (FHead + n) % FBuf.size();
  FSize -= n;
  // Back to index 0 when empty, so the next write starts contiguously at the start of the vector.
  if (FSize == 0)
    FHead = 0;
  return n;
}

} // namespace tarvo
