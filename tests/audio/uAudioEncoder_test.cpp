// labels: unit external asan
// The encoders against the real LAME and FDK libraries, decoded back with the real ffmpeg.
#include "ToneTestSupport.h"
#include "TestEnv.h"
#include "uAppPaths.h"
#include "uAudioEncoder.h"
#include "uErrors.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace tarvo;

namespace {

// Calls the FDK library makes, recorded by wrappers around the real entry points.
struct TFdkCalls {
  TFdkAacLibrary Real;
  std::vector<UINT> Aot;           // values set for AACENC_AOT
  std::vector<int> EncodeInSamples; // numInSamples of each encoding call
  std::vector<int> EncodeInBytes;   // size of the input buffer of each encoding call
} GFdk;

AACENC_ERROR RecordingSetParam(HANDLE_AACENCODER AH, AACENC_PARAM AParam, UINT AValue)
{
  if (AParam == AACENC_AOT)
    GFdk.Aot.push_back(AValue);
  return GFdk.Real.aacEncoder_SetParam(AH, AParam, AValue);
}

AACENC_ERROR RecordingEncode(HANDLE_AACENCODER AH, const AACENC_BufDesc *AIn, const AACENC_BufDesc *AOut,
                             const AACENC_InArgs *AInArgs, AACENC_OutArgs *AOutArgs)
{
  if (AInArgs) {
    GFdk.EncodeInSamples.push_back(AInArgs->numInSamples);
    GFdk.EncodeInBytes.push_back(AIn && AIn->numBufs > 0 ? AIn->bufSizes[0] : 0);
  }
  return GFdk.Real.aacEncEncode(AH, AIn, AOut, AInArgs, AOutArgs);
}

std::shared_ptr<const TFdkAacLibrary> RecordingFdkLibrary()
{
  QString error;
  auto real = LoadFdkAacLibrary(error);
  if (!real)
    return nullptr;
  GFdk = TFdkCalls();
  GFdk.Real = *real;
  auto lib = std::make_shared<TFdkAacLibrary>(*real);
  lib->aacEncoder_SetParam = &RecordingSetParam;
  lib->aacEncEncode = &RecordingEncode;
  return lib;
}

// Feeds APCM in blocks of ABlockFrames (as the audio callback delivers it), then flushes.
QByteArray EncodeAll(IAudioEncoder &AEncoder, const std::vector<std::int16_t> &APCM, int ABlockFrames)
{
  QByteArray out;
  std::vector<std::uint8_t> buf(32768);
  const int channels = AEncoder.GetChannels();
  const int frames = static_cast<int>(APCM.size()) / channels;
  for (int at = 0; at < frames; at += ABlockFrames) {
    const int n = std::min(ABlockFrames, frames - at);
    const int w = AEncoder.EncodePCM16Interleaved(APCM.data() + static_cast<std::size_t>(at) * channels, n, buf.data(),
                                                  static_cast<int>(buf.size()));
    out.append(reinterpret_cast<const char *>(buf.data()), w);
  }
  out.append(reinterpret_cast<const char *>(buf.data()), AEncoder.Flush(buf.data(), static_cast<int>(buf.size())));
  return out;
}

QString WriteTemp(const QByteArray &AData, const QString &ASuffix)
{
  const QString name = test::NewTempFolder(QStringLiteral("enc")) + QStringLiteral("/out.") + ASuffix;
  QFile f(name);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(AData);
  return name;
}

QString Probe(const QString &AFile, const QString &AEntries)
{
  return QString::fromUtf8(test::RunTool(QStringLiteral("ffprobe"),
                                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                          QStringLiteral("a:0"), QStringLiteral("-show_entries"), AEntries,
                                          QStringLiteral("-of"), QStringLiteral("default=nw=1"), AFile}))
      .trimmed();
}

} // namespace

// A tone goes through each encoding the stream offers and comes back from ffmpeg at its
// frequency and level, in the expected codec and channel layout, near the target bit rate.
TEST(AudioEncoder, ToneRoundTripsThroughFfmpeg)
{
  struct Case {
    TStreamAudioFormat format;
    int channels, kbps;
    UINT aot; // 0: not an AAC case
    const char *suffix, *codec;
    // What ffprobe reports. An ADTS stream signals SBR and PS only inside its frames, so a
    // mono core is reported as possibly parametric stereo: "HE-AACv2" and two channels.
    int probeChannels;
    const char *profile;
  };
  const Case cases[] = {
      {safMP3, 2, 128, 0, "mp3", "codec_name=mp3", 2, ""},
      {safMP3, 1, 64, 0, "mp3", "codec_name=mp3", 1, ""},
      {safAAC, 2, 48, AOT_PS, "aac", "codec_name=aac", 2, "HE-AACv2"},
      {safAAC, 2, 64, AOT_SBR, "aac", "codec_name=aac", 2, "HE-AAC"},
      {safAAC, 1, 32, AOT_SBR, "aac", "codec_name=aac", 2, "HE-AACv2"},
  };
  const int seconds = 4;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.suffix << " " << c.channels << " ch " << c.kbps << " kbit/s");
    const std::vector<std::int16_t> tone = test::MakeTone(44100 * seconds, c.channels, 1000.0, 16384.0);
    TAudioEncoderRef enc;
    if (c.format == safAAC)
      enc = std::make_shared<TFdkAACEncoder>(44100, c.channels, c.kbps, RecordingFdkLibrary());
    else
      enc = CreateEncoder(c.format, 44100, c.channels, c.kbps);
    ASSERT_TRUE(enc);
    if (c.aot) {
      EXPECT_EQ(GFdk.Aot, std::vector<UINT>{c.aot});
    }
    const QByteArray encoded = EncodeAll(*enc, tone, 256);
    enc.reset();

    const double kbps = encoded.size() * 8.0 / seconds / 1000.0;
    EXPECT_NEAR(kbps, c.kbps, c.kbps * 0.2);
    const QString file = WriteTemp(encoded, QString::fromUtf8(c.suffix));
    EXPECT_EQ(Probe(file, QStringLiteral("stream=codec_name")), QString::fromUtf8(c.codec));
    EXPECT_EQ(Probe(file, QStringLiteral("stream=channels")), QStringLiteral("channels=%1").arg(c.probeChannels));
    if (*c.profile) {
      EXPECT_EQ(Probe(file, QStringLiteral("stream=profile")), QStringLiteral("profile=%1").arg(QString::fromUtf8(c.profile)));
    }

    QString error;
    const std::vector<std::int16_t> decoded = test::DecodeToMono(file, &error);
    ASSERT_GT(decoded.size(), 44100u * (seconds - 1)) << error.toStdString();
    const test::TToneMeasure m = test::MeasureTone(decoded, 22050, decoded.size() - 22050);
    EXPECT_NEAR(m.Hz, 1000.0, 5.0);
    EXPECT_NEAR(m.RmsDbFS, -6.02, 1.0);
  }
}

// The library gets whole frames only: small blocks wait in the cache without a library call,
// and each later call passes exactly one frame's samples and keeps the remainder.
TEST(AudioEncoder, AacFrameCacheHandsTheLibraryWholeFramesOnly)
{
  TFdkAACEncoder enc(44100, 2, 64, RecordingFdkLibrary());
  GFdk.EncodeInSamples.clear();
  GFdk.EncodeInBytes.clear();
  const int frameSamples = enc.FrameLength() * 2;
  ASSERT_GT(frameSamples, 200);
  std::vector<std::uint8_t> out(32768);
  const std::vector<std::int16_t> tone = test::MakeTone(100 * 200, 2, 440.0, 8000.0);

  // Nothing is encoded, and the cache keeps its contents, for a null block or a zero count.
  EXPECT_EQ(enc.EncodePCM16Interleaved(nullptr, 100, out.data(), 32768), 0);
  EXPECT_EQ(enc.EncodePCM16Interleaved(tone.data(), 0, out.data(), 32768), 0);
  EXPECT_EQ(enc.EncodePCM16Interleaved(tone.data(), 100, nullptr, 32768), 0);
  EXPECT_EQ(enc.CachedSamples(), 0);

  long fed = 0;
  for (int block = 0; block < 200; ++block) {
    const std::size_t callsBefore = GFdk.EncodeInSamples.size();
    const int cachedBefore = enc.CachedSamples();
    enc.EncodePCM16Interleaved(tone.data() + static_cast<std::size_t>(block) * 200, 100, out.data(), 32768);
    fed += 200;
    if (cachedBefore + 200 < frameSamples) {
      EXPECT_EQ(GFdk.EncodeInSamples.size(), callsBefore) << "block " << block;
    }
    EXPECT_LT(enc.CachedSamples(), frameSamples);
    EXPECT_EQ(enc.CachedSamples(), fed % frameSamples);
  }
  ASSERT_EQ(static_cast<long>(GFdk.EncodeInSamples.size()), fed / frameSamples);
  for (std::size_t i = 0; i < GFdk.EncodeInSamples.size(); ++i) {
    EXPECT_EQ(GFdk.EncodeInSamples[i], frameSamples);
    EXPECT_EQ(GFdk.EncodeInBytes[i], frameSamples * 2);
  }
}

// A mono MP3 encoder reads exactly the caller's samples: the block ends at an unreadable
// page, so reading a second channel would fault.
TEST(AudioEncoder, MonoMp3ReadsOnlyTheCallersSamples)
{
  const long page = sysconf(_SC_PAGESIZE);
  void *mem = mmap(nullptr, static_cast<std::size_t>(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char *>(mem) + page, static_cast<std::size_t>(page), PROT_NONE), 0);
  const int frames = static_cast<int>(page / 2);
  auto *pcm = static_cast<std::int16_t *>(mem);
  const std::vector<std::int16_t> tone = test::MakeTone(frames, 1, 1000.0, 16384.0);
  std::memcpy(pcm, tone.data(), static_cast<std::size_t>(page));

  TAudioEncoderRef enc = CreateEncoder(safMP3, 44100, 1, 64);
  std::vector<std::uint8_t> out(32768);
  int total = 0;
  for (int i = 0; i < 20; ++i)
    total += enc->EncodePCM16Interleaved(pcm, frames, out.data(), static_cast<int>(out.size()));
  EXPECT_GT(total, 0);
  munmap(mem, static_cast<std::size_t>(page) * 2);
}

TEST(AudioEncoder, DefaultsAndRefusals)
{
  TAudioEncoderRef enc = CreateEncoder(safMP3, 0, 0, 0);
  EXPECT_EQ(enc->GetFormat(), safMP3);
  EXPECT_EQ(enc->GetSampleRate(), 44100);
  EXPECT_EQ(enc->GetChannels(), 2);
  EXPECT_EQ(enc->GetBitrateKbps(), 128);
  enc = CreateEncoder(safAAC, 0, 0, 0);
  EXPECT_EQ(enc->GetFormat(), safAAC);
  EXPECT_EQ(enc->GetBitrateKbps(), 128);

  struct Case { TStreamAudioFormat format; int channels; const char *message; };
  const Case refusals[] = {
      {safAAC, 3, "FDK AAC: 3 input channels are not supported in Tarvo stream mode yet."},
      {safMP3, 3, "LAME: 3 input channels are not supported in Tarvo stream mode yet."},
      {static_cast<TStreamAudioFormat>(7), 2, "Unsupported encoder format"},
  };
  for (const Case &c : refusals) {
    try {
      CreateEncoder(c.format, 44100, c.channels, 64);
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const ETarvoError &E) {
      EXPECT_EQ(E.Message(), QString::fromUtf8(c.message));
    }
  }
  QString reason;
  EXPECT_FALSE(IsEncoderAvailable(static_cast<TStreamAudioFormat>(7), reason));
  EXPECT_EQ(reason, QStringLiteral("Unsupported encoder format."));
}

TEST(AudioEncoder, FdkErrorTexts)
{
  const std::pair<int, const char *> cases[] = {
      {0x00, "OK"},           {0x20, "invalid handle"},       {0x23, "invalid config"},
      {0x42, "SBR init error"}, {0x80, "encode EOF"},          {0x1234, "error 0x1234"},
      {-1, "error 0xffff"},   {0x12345, "error 0x2345"},
  };
  for (const auto &[code, text] : cases)
    EXPECT_EQ(FdkAacErrorToString(code), QString::fromUtf8(text)) << code;
}

// A library beside the program is preferred over the system's, and "available" means its
// entry points resolve too: a wrong library under the right name is reported, while a file
// that does not load at all leaves the system's library to be found.
TEST(AudioEncoder, AvailabilityLooksBesideTheProgramFirst)
{
  QString reason;
  EXPECT_TRUE(IsEncoderAvailable(safMP3, reason)) << reason.toStdString();
  EXPECT_TRUE(reason.isEmpty());
  EXPECT_TRUE(IsEncoderAvailable(safAAC, reason)) << reason.toStdString();

  const QString folder = test::NewTempFolder(QStringLiteral("install"));
  SetAppInstallFolderOverride(folder);
  // The AAC library posing as the MP3 library: it loads, but has no LAME entry points.
  QString aacPath;
  for (const QString &dir : {QStringLiteral("/usr/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib")})
    if (QFile::exists(dir + QStringLiteral("/libfdk-aac.so.2")))
      aacPath = dir + QStringLiteral("/libfdk-aac.so.2");
  ASSERT_FALSE(aacPath.isEmpty());
  ASSERT_TRUE(QFile::copy(aacPath, folder + QStringLiteral("/libmp3lame.so.0")));
  EXPECT_FALSE(IsEncoderAvailable(safMP3, reason));
  EXPECT_EQ(reason, QStringLiteral("LAME: missing symbol lame_init"));
  try {
    CreateEncoder(safMP3, 44100, 2, 128);
    ADD_FAILURE() << "the wrong library was accepted";
  } catch (const ETarvoError &E) {
    EXPECT_EQ(E.Message(), QStringLiteral("LAME: missing symbol lame_init"));
  }

  // A file that is no library: the system's copy serves.
  QFile bogus(folder + QStringLiteral("/libfdk-aac.so.2"));
  ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
  bogus.write("not a library");
  bogus.close();
  EXPECT_TRUE(IsEncoderAvailable(safAAC, reason)) << reason.toStdString();
  SetAppInstallFolderOverride(QString());
}

// The library holds a bit rate to what its format has, and LAME resamples a low bit rate
// stream: the encoder reports the rates in use, which are what the stream announces. The
// input rate stays the one asked for.
TEST(AudioEncoder, TheRatesAreTheOnesTheLibrarySettledOn)
{
  struct Case {
    TStreamAudioFormat format;
    int channels, asked, used, streamHz;
  };
  const Case cases[] = {
      {safAAC, 2, 320, 265, 44100}, {safAAC, 1, 200, 132, 44100}, {safAAC, 2, 128, 128, 44100},
      {safAAC, 2, 32, 32, 44100},   {safMP3, 2, 100, 96, 32000},   {safMP3, 2, 128, 128, 44100},
      {safMP3, 2, 32, 32, 16000},   {safMP3, 1, 32, 32, 22050},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.format == safAAC ? "AAC+ " : "MP3 ") << c.channels << " ch " << c.asked);
    const TAudioEncoderRef enc = CreateEncoder(c.format, 44100, c.channels, c.asked);
    EXPECT_EQ(enc->GetBitrateKbps(), c.used);
    EXPECT_EQ(enc->GetStreamSampleRate(), c.streamHz);
    EXPECT_EQ(enc->GetSampleRate(), 44100);
  }
  EXPECT_EQ(EncoderMaxBitrateKbps(safAAC, 44100, 2, 320), 265);
  EXPECT_EQ(EncoderMaxBitrateKbps(safMP3, 44100, 2, 320), 320);
}

// The loader pointed at a folder without the libraries: both formats are missing, by name,
// and creating an encoder says which library to put where.
TEST(AudioEncoder, AFolderWithoutTheLibraryMakesTheFormatUnavailable)
{
  SetEncoderLibraryFolderOverride(test::NewTempFolder(QStringLiteral("no-encoders")));
  QString reason;
  EXPECT_FALSE(IsEncoderAvailable(safAAC, reason));
  EXPECT_EQ(reason, QStringLiteral("libfdk-aac.so.2 is missing from the Tarvo Playout folder and the system's library path."));
  EXPECT_FALSE(IsEncoderAvailable(safMP3, reason));
  EXPECT_EQ(reason, QStringLiteral("libmp3lame.so.0 is missing from the Tarvo Playout folder and the system's library path."));
  try {
    CreateEncoder(safAAC, 44100, 2, 64);
    ADD_FAILURE() << "an AAC encoder without its library";
  } catch (const ETarvoError &E) {
    EXPECT_EQ(E.Message(), QStringLiteral("AAC+ encoder library not found. Put libfdk-aac.so.2 next to the Tarvo Playout "
                                          "program or install it on the system."));
  }
  SetEncoderLibraryFolderOverride(QString());
  EXPECT_TRUE(IsEncoderAvailable(safAAC, reason)) << reason.toStdString();
}
