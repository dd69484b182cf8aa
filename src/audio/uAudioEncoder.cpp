#include "uAudioEncoder.h"

#include "uErrors.h"

#include <algorithm>
#include <cstring>

namespace tarvo {

namespace {

template <typename TLibrary>
std::shared_ptr<const TLibrary> LoadOrThrow(std::shared_ptr<const TLibrary> (*ALoader)(QString &))
{
  QString error;
  std::shared_ptr<const TLibrary> lib = ALoader(error);
  if (!lib)
    throw ETarvoError(error);
  return lib;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// LAME

TLameMP3Encoder::TLameMP3Encoder(int ASampleRate, int AChannels, int ABitrateKbps,
                                 std::shared_ptr<const TLameLibrary> ALibrary)
    : FDll(ALibrary ? std::move(ALibrary) : LoadOrThrow<TLameLibrary>(&LoadLameLibrary)), FSampleRate(ASampleRate),
      FStreamSampleRate(ASampleRate), FChannels(AChannels), FBitrateKbps(ABitrateKbps)
{
  // LAME takes one or two channels; for more it keeps its stereo default and would read a
  // wider block as stereo frames, so the count is refused here.
  if (FChannels != 1 && FChannels != 2)
    throw ETarvoError(QStringLiteral("LAME: %1 input channels are not supported in Tarvo stream mode yet.").arg(FChannels));
  FGfp = FDll->lame_init();
  if (!FGfp)
    throw ETarvoError(QStringLiteral("LAME: lame_init failed"));
  FDll->lame_set_in_samplerate(FGfp, FSampleRate);
  FDll->lame_set_num_channels(FGfp, FChannels);
  FDll->lame_set_brate(FGfp, FBitrateKbps);
  FDll->lame_set_quality(FGfp, 5);
  if (FDll->lame_init_params(FGfp) != 0) {
    Release();
    throw ETarvoError(QStringLiteral("LAME: lame_init_params failed"));
  }
  // LAME holds the rate to one that MP3 has (100 becomes 96): the stream announces that one.
  if (const int used = FDll->lame_get_brate(FGfp); used > 0)
    FBitrateKbps = used;
  // Below about 128 kbit/s LAME resamples (44100 Hz becomes 32000 Hz at 96 kbit/s and 16000 Hz
  // at 32 kbit/s stereo): the stream announces the rate it carries.
  if (const int used = FDll->lame_get_out_samplerate(FGfp); used > 0)
    FStreamSampleRate = used;
}

TLameMP3Encoder::~TLameMP3Encoder() { Release(); }

void TLameMP3Encoder::Release()
{
  if (FGfp)
    FDll->lame_close(FGfp);
  FGfp = nullptr;
}

int TLameMP3Encoder::EncodePCM16Interleaved(const std::int16_t *PCM, int FrameCount, std::uint8_t *OutBuf, int OutCap)
{
  if (!PCM || !OutBuf || FrameCount <= 0 || OutCap <= 0)
    return 0;
  // The interleaved call always reads two samples per frame, so a mono block would be read
  // twice its length; mono goes through the planar call, which reads only the left buffer.
  const int written =
      FChannels == 1
          ? FDll->lame_encode_buffer(FGfp, const_cast<short *>(PCM), const_cast<short *>(PCM), FrameCount, OutBuf, OutCap)
          : FDll->lame_encode_buffer_interleaved(FGfp, const_cast<short *>(PCM), FrameCount, OutBuf, OutCap);
  if (written < 0)
    throw ETarvoError(QStringLiteral("LAME: encode error %1").arg(written));
  return written;
}

int TLameMP3Encoder::Flush(std::uint8_t *OutBuf, int OutCap)
{
  if (!OutBuf || OutCap <= 0)
    return 0;
  const int written = FDll->lame_encode_flush(FGfp, OutBuf, OutCap);
  if (written < 0)
    throw ETarvoError(QStringLiteral("LAME: flush error %1").arg(written));
  return written;
}

// ---------------------------------------------------------------------------------------------
// FDK AAC

QString FdkAacErrorToString(int Code)
{
  switch (Code) {
  case AACENC_OK: return QStringLiteral("OK");
  case AACENC_INVALID_HANDLE: return QStringLiteral("invalid handle");
  case AACENC_MEMORY_ERROR: return QStringLiteral("memory error");
  case AACENC_UNSUPPORTED_PARAMETER: return QStringLiteral("unsupported parameter");
  case AACENC_INVALID_CONFIG: return QStringLiteral("invalid config");
  case AACENC_INIT_ERROR: return QStringLiteral("general init error");
  case AACENC_INIT_AAC_ERROR: return QStringLiteral("AAC core init error");
  case AACENC_INIT_SBR_ERROR: return QStringLiteral("SBR init error");
  case AACENC_INIT_TP_ERROR: return QStringLiteral("transport init error");
  case AACENC_INIT_META_ERROR: return QStringLiteral("metadata init error");
  case AACENC_INIT_MPS_ERROR: return QStringLiteral("MPS init error");
  case AACENC_ENCODE_ERROR: return QStringLiteral("encode error");
  case AACENC_ENCODE_EOF: return QStringLiteral("encode EOF");
  default: return QString::asprintf("error 0x%.4x", static_cast<unsigned>(Code) & 0xFFFFu);
  }
}

void TFdkAACEncoder::Check(AACENC_ERROR ACode, const char *AStep) const
{
  if (ACode != AACENC_OK)
    throw ETarvoError(QStringLiteral("FDK AAC: %1 failed (%2)").arg(QString::fromUtf8(AStep), FdkAacErrorToString(ACode)));
}

TFdkAACEncoder::TFdkAACEncoder(int ASampleRate, int AChannels, int ABitrateKbps,
                               std::shared_ptr<const TFdkAacLibrary> ALibrary)
    : FDll(ALibrary ? std::move(ALibrary) : LoadOrThrow<TFdkAacLibrary>(&LoadFdkAacLibrary)), FSampleRate(ASampleRate),
      FChannels(AChannels), FBitrateKbps(ABitrateKbps)
{
  // The channel count is checked before anything is opened: the library would accept more
  // channels than the stream can carry.
  if (FChannels != 1 && FChannels != 2)
    throw ETarvoError(QStringLiteral("FDK AAC: %1 input channels are not supported in Tarvo stream mode yet.")
                          .arg(FChannels));
  try {
    Check(FDll->aacEncOpen(&FH, 0, static_cast<UINT>(FChannels)), "open encoder");
    if (!FH)
      throw ETarvoError(QStringLiteral("FDK AAC: aacEncOpen returned a nil handle"));
    // HE-AAC v2 (parametric stereo) only for stereo at low rates; plain AAC-LC is never used.
    const UINT aot = (FChannels >= 2 && FBitrateKbps <= HE_AAC_V2_MAX_KBPS) ? AOT_PS : AOT_SBR;
    Check(FDll->aacEncoder_SetParam(FH, AACENC_AOT, aot), "set AOT");
    Check(FDll->aacEncoder_SetParam(FH, AACENC_SAMPLERATE, static_cast<UINT>(FSampleRate)), "set sample rate");
    Check(FDll->aacEncoder_SetParam(FH, AACENC_CHANNELMODE, FChannels == 1 ? MODE_1 : MODE_2), "set channel mode");
    Check(FDll->aacEncoder_SetParam(FH, AACENC_CHANNELORDER, 1), "set channel order"); // WAVE order
    Check(FDll->aacEncoder_SetParam(FH, AACENC_BITRATE, static_cast<UINT>(FBitrateKbps) * 1000u), "set bitrate");
    Check(FDll->aacEncoder_SetParam(FH, AACENC_TRANSMUX, TT_MP4_ADTS), "set transport");
    Check(FDll->aacEncoder_SetParam(FH, AACENC_AFTERBURNER, 1), "set afterburner");
    Check(FDll->aacEncEncode(FH, nullptr, nullptr, nullptr, nullptr), "initialise encoder");
    AACENC_InfoStruct info;
    std::memset(&info, 0, sizeof(info));
    Check(FDll->aacEncInfo(FH, &info), "read encoder info");
    FFrameLength = static_cast<int>(info.frameLength) > 0 ? static_cast<int>(info.frameLength) : 1024;
    FInputSamplesPerFrame = FFrameLength * FChannels > 0 ? FFrameLength * FChannels : 2048;
    FMaxOutBytes = static_cast<int>(info.maxOutBufBytes) > 0 ? static_cast<int>(info.maxOutBufBytes)
                                                              : MAX_AAC_OUT_BYTES_FALLBACK;
    // The library caps the rate at what HE-AAC carries (about 265 kbit/s in stereo and 132
    // in mono at 44100 Hz): the stream announces the rate really used.
    if (const UINT usedBps = FDll->aacEncoder_GetParam(FH, AACENC_BITRATE); usedBps > 0)
      FBitrateKbps = static_cast<int>((usedBps + 500) / 1000);
  } catch (...) {
    Release();
    throw;
  }
}

TFdkAACEncoder::~TFdkAACEncoder() { Release(); }

void TFdkAACEncoder::Release()
{
  if (FH)
    FDll->aacEncClose(&FH);
  FH = nullptr;
}

int TFdkAACEncoder::EncodePCM16Interleaved(const std::int16_t *PCM, int FrameCount, std::uint8_t *OutBuf, int OutCap)
{
  if (!PCM || !OutBuf || FrameCount <= 0 || OutCap <= 0)
    return 0;
  FPCMCache.insert(FPCMCache.end(), PCM, PCM + static_cast<std::size_t>(FrameCount) * FChannels);

  int written = 0;
  std::size_t taken = 0; // samples consumed from the front of the cache by this call
  // Each frame needs room for the largest frame the library may write; the first one is
  // always tried so a too small buffer is reported by the library rather than stalling.
  while (FPCMCache.size() - taken >= static_cast<std::size_t>(FInputSamplesPerFrame) &&
         (written == 0 || OutCap - written >= FMaxOutBytes)) {
    void *inPtr = FPCMCache.data() + taken;
    INT inId = IN_AUDIO_DATA, inSize = FInputSamplesPerFrame * 2, inElSize = 2;
    void *outPtr = OutBuf + written;
    INT outId = OUT_BITSTREAM_DATA, outSize = OutCap - written, outElSize = 1;
    AACENC_BufDesc inDesc{1, &inPtr, &inId, &inSize, &inElSize};
    AACENC_BufDesc outDesc{1, &outPtr, &outId, &outSize, &outElSize};
    AACENC_InArgs inArgs{FInputSamplesPerFrame, 0};
    AACENC_OutArgs outArgs;
    std::memset(&outArgs, 0, sizeof(outArgs));
    const AACENC_ERROR code = FDll->aacEncEncode(FH, &inDesc, &outDesc, &inArgs, &outArgs);
    if (code != AACENC_OK && code != AACENC_ENCODE_EOF)
      Check(code, "encode");
    written += outArgs.numOutBytes;
    const int consumed = std::min(outArgs.numInSamples, FInputSamplesPerFrame);
    if (consumed <= 0)
      break;
    taken += static_cast<std::size_t>(consumed);
  }
  FPCMCache.erase(FPCMCache.begin(), FPCMCache.begin() + static_cast<std::ptrdiff_t>(taken));
  return written;
}

int TFdkAACEncoder::Flush(std::uint8_t *OutBuf, int OutCap)
{
  if (!OutBuf || OutCap <= 0)
    return 0;
  void *outPtr = OutBuf;
  INT outId = OUT_BITSTREAM_DATA, outSize = OutCap, outElSize = 1;
  AACENC_BufDesc inDesc{0, nullptr, nullptr, nullptr, nullptr};
  AACENC_BufDesc outDesc{1, &outPtr, &outId, &outSize, &outElSize};
  AACENC_InArgs inArgs{-1, 0}; // end of input
  AACENC_OutArgs outArgs;
  std::memset(&outArgs, 0, sizeof(outArgs));
  const AACENC_ERROR code = FDll->aacEncEncode(FH, &inDesc, &outDesc, &inArgs, &outArgs);
  if (code != AACENC_OK && code != AACENC_ENCODE_EOF)
    Check(code, "flush");
  return outArgs.numOutBytes;
}

// ---------------------------------------------------------------------------------------------

TAudioEncoderRef CreateEncoder(TStreamAudioFormat AFormat, int ASampleRate, int AChannels, int ABitrateKbps)
{
  const int rate = ASampleRate > 0 ? ASampleRate : 44100;
  const int channels = AChannels > 0 ? AChannels : 2;
  const int kbps = ABitrateKbps > 0 ? ABitrateKbps : 128;
  switch (AFormat) {
  case safMP3: return std::make_shared<TLameMP3Encoder>(rate, channels, kbps);
  case safAAC: return std::make_shared<TFdkAACEncoder>(rate, channels, kbps);
  }
  throw ETarvoError(QStringLiteral("Unsupported encoder format"));
}

int EncoderMaxBitrateKbps(TStreamAudioFormat AFormat, int ASampleRate, int AChannels, int ACeilingKbps)
{
  return CreateEncoder(AFormat, ASampleRate, AChannels, ACeilingKbps)->GetBitrateKbps();
}

bool IsEncoderAvailable(TStreamAudioFormat AFormat, QString &AReason)
{
  AReason.clear();
  const char *file = nullptr;
  switch (AFormat) {
  case safMP3: file = LAME_LIBRARY_FILE; break;
  case safAAC: file = FDK_AAC_LIBRARY_FILE; break;
  }
  if (!file) {
    AReason = QStringLiteral("Unsupported encoder format.");
    return false;
  }
  QString why;
  if (!TDynamicLibrary::Load(file, why)) {
    AReason = QStringLiteral("%1 is missing from the Tarvo Playout folder and the system's library path.")
                  .arg(QString::fromUtf8(file));
    return false;
  }
  const bool resolved = AFormat == safMP3 ? LoadLameLibrary(AReason) != nullptr : LoadFdkAacLibrary(AReason) != nullptr;
  return resolved;
}

} // namespace tarvo
