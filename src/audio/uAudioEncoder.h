#pragma once
// Stream encoders: the on-air mix (interleaved signed 16-bit PCM) in, MP3 or HE-AAC (ADTS
// frames) out. Each encoder loads its library when it is created and lets it go when the
// last reference to the encoder goes; nothing here logs, every failure raises ETarvoError
// with a message for the user. An encoder is used by one thread at a time.

#include "uEncoderLibraries.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo {

enum TStreamAudioFormat : int { safMP3 = 0, safAAC = 1 };

class IAudioEncoder {
public:
  virtual ~IAudioEncoder() = default;
  virtual TStreamAudioFormat GetFormat() const = 0;
  // The rate of the PCM it takes (Hz).
  virtual int GetSampleRate() const = 0;
  // The rate of the stream it makes (Hz), which a listener's player decodes to: the input's,
  // unless the library resamples (LAME does at low bit rates).
  virtual int GetStreamSampleRate() const = 0;
  virtual int GetChannels() const = 0;
  // The bit rate the library settled on, which may be below the one asked for (the format
  // holds it to one it has, or caps it at what it delivers).
  virtual int GetBitrateKbps() const = 0;
  // Encodes AFrameCount frames; writes at most AOutCap bytes to AOutBuf and returns how many
  // (0 is normal while the encoder gathers input). 0 without work for a null pointer or a
  // count <= 0.
  virtual int EncodePCM16Interleaved(const std::int16_t *PCM, int FrameCount, std::uint8_t *OutBuf, int OutCap) = 0;
  // Writes what the encoder still holds; 0 for a null buffer or a capacity <= 0.
  virtual int Flush(std::uint8_t *OutBuf, int OutCap) = 0;
};

// Encoders are shared by reference count: the last reference frees the encoder and its library.
using TAudioEncoderRef = std::shared_ptr<IAudioEncoder>;

class TLameMP3Encoder final : public IAudioEncoder {
public:
  // ALibrary: the entry points to use; null loads the library.
  TLameMP3Encoder(int ASampleRate, int AChannels, int ABitrateKbps,
                  std::shared_ptr<const TLameLibrary> ALibrary = nullptr);
  ~TLameMP3Encoder() override;
  TLameMP3Encoder(const TLameMP3Encoder &) = delete;
  TLameMP3Encoder &operator=(const TLameMP3Encoder &) = delete;

  TStreamAudioFormat GetFormat() const override { return safMP3; }
  int GetSampleRate() const override { return FSampleRate; }
  int GetStreamSampleRate() const override { return FStreamSampleRate; }
  int GetChannels() const override { return FChannels; }
  int GetBitrateKbps() const override { return FBitrateKbps; }
  int EncodePCM16Interleaved(const std::int16_t *PCM, int FrameCount, std::uint8_t *OutBuf, int OutCap) override;
  int Flush(std::uint8_t *OutBuf, int OutCap) override;

private:
  void Release();

  std::shared_ptr<const TLameLibrary> FDll;
  lame_global_flags *FGfp = nullptr;
  int FSampleRate;
  int FStreamSampleRate;
  int FChannels;
  int FBitrateKbps;
};

// Largest bit rate (kbit/s) at which a stereo stream uses parametric stereo (HE-AAC v2).
inline constexpr int HE_AAC_V2_MAX_KBPS = 48;
// Output size assumed for one frame when the library does not report one.
inline constexpr int MAX_AAC_OUT_BYTES_FALLBACK = 8192;

class TFdkAACEncoder final : public IAudioEncoder {
public:
  TFdkAACEncoder(int ASampleRate, int AChannels, int ABitrateKbps,
                 std::shared_ptr<const TFdkAacLibrary> ALibrary = nullptr);
  ~TFdkAACEncoder() override;
  TFdkAACEncoder(const TFdkAACEncoder &) = delete;
  TFdkAACEncoder &operator=(const TFdkAACEncoder &) = delete;

  TStreamAudioFormat GetFormat() const override { return safAAC; }
  int GetSampleRate() const override { return FSampleRate; }
  int GetStreamSampleRate() const override { return FSampleRate; }
  int GetChannels() const override { return FChannels; }
  int GetBitrateKbps() const override { return FBitrateKbps; }
  // Gathers input in a cache and hands the library whole frames only; fewer samples than one
  // frame wait for the next call, so every call's output is whole ADTS frames.
  int EncodePCM16Interleaved(const std::int16_t *PCM, int FrameCount, std::uint8_t *OutBuf, int OutCap) override;
  int Flush(std::uint8_t *OutBuf, int OutCap) override;

  int FrameLength() const { return FFrameLength; }
  // Interleaved samples waiting in the cache for a whole frame.
  int CachedSamples() const { return static_cast<int>(FPCMCache.size()); }

private:
  void Check(AACENC_ERROR ACode, const char *AStep) const;
  void Release();

  std::shared_ptr<const TFdkAacLibrary> FDll;
  HANDLE_AACENCODER FH = nullptr;
  int FSampleRate;
  int FChannels;
  int FBitrateKbps;
  int FFrameLength = 0;          // samples per channel in one AAC frame
  int FInputSamplesPerFrame = 0; // FFrameLength x FChannels
  int FMaxOutBytes = 0;          // largest encoded frame
  std::vector<std::int16_t> FPCMCache;
};

// A rate <= 0 becomes 44100 Hz, channels <= 0 become 2, a bit rate <= 0 becomes 128 kbit/s.
TAudioEncoderRef CreateEncoder(TStreamAudioFormat AFormat, int ASampleRate, int AChannels, int ABitrateKbps);

// The highest bit rate (kbit/s) up to ACeilingKbps that the format delivers for this input.
// Creates an encoder to ask its library, so it throws what CreateEncoder throws (a missing
// library, for one).
int EncoderMaxBitrateKbps(TStreamAudioFormat AFormat, int ASampleRate, int AChannels, int ACeilingKbps);

// True when the format's library loads (beside the program or from the system) and all its
// entry points resolve; otherwise AReason says what is missing.
bool IsEncoderAvailable(TStreamAudioFormat AFormat, QString &AReason);

// The FDK AAC encoder's error codes as text; an unknown code as "error 0x" and its low 16 bits.
QString FdkAacErrorToString(int Code);

} // namespace tarvo
