#pragma once
// Test helpers for encoded audio: a tone made in the test, decoding back with the real
// ffmpeg, and the two measures the tests judge a decoded tone by (frequency and level).

#include "TestEnv.h" // readable QString values in failure messages

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarvo::test {

// AFrames frames of a sine at AHz and APeak (full scale 32767), the same on every channel.
inline std::vector<std::int16_t> MakeTone(int AFrames, int AChannels, double AHz, double APeak, int ARate = 44100,
                                          long AStartFrame = 0)
{
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(AFrames) * AChannels);
  for (int i = 0; i < AFrames; ++i) {
    const double t = static_cast<double>(AStartFrame + i) / ARate;
    const auto s = static_cast<std::int16_t>(std::lrint(APeak * std::sin(2.0 * M_PI * AHz * t)));
    for (int c = 0; c < AChannels; ++c)
      pcm[static_cast<std::size_t>(i) * AChannels + c] = s;
  }
  return pcm;
}

// Runs a program with an argument list (never a shell); its standard output, or an empty
// array when it fails (AError then holds its error output).
inline QByteArray RunTool(const QString &AProgram, const QStringList &AArgs, QString *AError = nullptr,
                          int ATimeoutMs = 120000)
{
  QProcess p;
  p.start(AProgram, AArgs);
  if (!p.waitForFinished(ATimeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (AError)
      *AError = QString::fromLocal8Bit(p.readAllStandardError());
    p.kill();
    p.waitForFinished(2000);
    return {};
  }
  return p.readAllStandardOutput();
}

// Decodes any input ffmpeg reads (a file or an address) to mono 16-bit PCM at 44100 Hz;
// ASeconds > 0 stops after that much audio (for a live stream that never ends).
inline std::vector<std::int16_t> DecodeToMono(const QString &AInput, QString *AError = nullptr, double ASeconds = 0)
{
  QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin")};
  if (AInput.startsWith(QStringLiteral("http:")))
    args += {QStringLiteral("-rw_timeout"), QStringLiteral("15000000")}; // microseconds
  args += {QStringLiteral("-i"), AInput};
  if (ASeconds > 0)
    args += {QStringLiteral("-t"), QString::number(ASeconds)};
  args += {QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"),
           QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-")};
  const QByteArray raw = RunTool(QStringLiteral("ffmpeg"), args, AError);
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(raw.size()) / 2);
  std::memcpy(pcm.data(), raw.constData(), pcm.size() * 2);
  return pcm;
}

struct TToneMeasure {
  double Hz = 0;         // from rising zero crossings, across any dropout
  double RmsDbFS = -200; // RMS level against a full-scale sine's
};

// Measures samples [AFrom, ATo) of a mono signal at 44100 Hz. The frequency is the mean of the
// periods between rising zero crossings (placed between samples), leaving out any period that a
// dropout of the sound server stretched past one and a half times the median: a gap in what
// was captured says nothing of the pitch, a wrong rate moves every period.
inline TToneMeasure MeasureTone(const std::vector<std::int16_t> &APCM, std::size_t AFrom, std::size_t ATo)
{
  TToneMeasure m;
  if (ATo > APCM.size())
    ATo = APCM.size();
  if (ATo <= AFrom + 2)
    return m;
  double sumSq = 0;
  std::vector<double> crossings;
  for (std::size_t i = AFrom; i < ATo; ++i) {
    sumSq += static_cast<double>(APCM[i]) * APCM[i];
    if (i > AFrom && APCM[i - 1] < 0 && APCM[i] >= 0) {
      const double a = APCM[i - 1], b = APCM[i];
      crossings.push_back(static_cast<double>(i - 1) + (-a / (b - a)));
    }
  }
  if (crossings.size() > 2) {
    std::vector<double> periods;
    for (std::size_t k = 1; k < crossings.size(); ++k)
      periods.push_back(crossings[k] - crossings[k - 1]);
    std::vector<double> sorted = periods;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double sum = 0;
    int kept = 0;
    for (const double p : periods)
      if (p >= median / 2 && p <= median * 1.5) {
        sum += p;
        ++kept;
      }
    if (sum > 0)
      m.Hz = kept * 44100.0 / sum;
  }
  const double rms = std::sqrt(sumSq / static_cast<double>(ATo - AFrom));
  m.RmsDbFS = rms > 0 ? 20.0 * std::log10(rms / (32767.0 / std::sqrt(2.0))) : -200;
  return m;
}

} // namespace tarvo::test
