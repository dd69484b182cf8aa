/*
 * Keeps one WAV file's sound and waveform columns and runs at most one worker step at a time. A
 * step reads the file when a read is pending and works out columns for the asked width. Its result
 * is taken on the owner's thread only when no newer Load or other sound has come in since. The end
 * of every step calls StartNext again, which catches up with widths asked meanwhile.
 */
#include "uWaveformPeaks.h"

#include "uWavFile.h"

#include <QCoreApplication>

namespace tarvo {

namespace {

// What a step of the worker hands back.
struct TPeaksResult {
  std::shared_ptr<const TWavPcm16> Sound;
  std::vector<TWaveColumn> Columns;
};

std::vector<TWaveColumn> ColumnsOf(const TWavPcm16 &ASound, int AWidth)
{
  const int channels = std::max(1, ASound.Channels);
  // Columns span frames, the sample count divided by the channels; 0 channels counts as 1.
  return ComputeWaveColumns(ASound.Samples.data(), std::uint32_t(ASound.Samples.size() / std::size_t(channels)),
                            channels, AWidth);
}

// A sound the player's loader took gives a length and channels; anything else gives 0.
bool Measurable(const std::shared_ptr<const TWavPcm16> &ASound)
{
  return ASound && ASound->SampleRate > 0 && ASound->Channels > 0;
}

} // namespace

TWaveformPeaks::TWaveformPeaks(std::function<void(bool AReadEnded)> AChanged) : FChanged(std::move(AChanged)) {}

TWaveformPeaks::~TWaveformPeaks() = default;

void TWaveformPeaks::Load(const QString &AFileName, int AWidth)
{
  // The new generation makes the result of any running step stale.
  ++FGeneration;
  FFileName = AFileName;
  FWidth = AWidth;
  FReading = !AFileName.isEmpty();
  FSound.reset();
  FColumns.clear();
  FColumnsWidth = 0;
  StartNext();
}

void TWaveformPeaks::SetWidth(int AWidth)
{
  if (AWidth == FWidth)
    return;
  FWidth = AWidth;
  StartNext();
}

void TWaveformPeaks::WaitUntilRead()
{
  while (FReading)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

double TWaveformPeaks::DurationSeconds() const
{
  if (!Measurable(FSound))
    return 0;
  return double(FSound->Samples.size() / std::size_t(FSound->Channels)) / FSound->SampleRate;
}

int TWaveformPeaks::Channels() const
{
  return Measurable(FSound) ? FSound->Channels : 0;
}

void TWaveformPeaks::StartNext()
{
  // One step at a time; the end of a running step starts whatever is still wanted.
  if (FWorker.Busy())
    return;
  const bool read = FReading;
  // Nothing to do without a pending read, without a sound or width, or when the columns already
  // fit the width.
  if (!read && (!FSound || FWidth < 1 || FColumnsWidth == FWidth))
    return;
  const std::uint64_t generation = FGeneration;
  const QString fileName = FFileName;
  const int width = FWidth;
  const std::shared_ptr<const TWavPcm16> sound = FSound;
  const auto result = std::make_shared<TPeaksResult>();
  FWorker.Start(
      [=] {
        result->Sound = sound;
        if (read) {
          auto wav = std::make_shared<TWavPcm16>();
          QString refusal; // the window says only that the file could not be read
          if (ReadWavFile(fileName, *wav, refusal) == wfrRead)
            result->Sound = std::move(wav);
        }
        if (result->Sound && width >= 1)
          result->Columns = ColumnsOf(*result->Sound, width);
      },
      [=, this] {
        // A width-only step is also dropped when the sound changed meanwhile.
        const bool current = generation == FGeneration && (read || FSound == sound);
        if (current) {
          if (read) {
            FReading = false;
            FSound = result->Sound;
          }
          if (FSound && width >= 1) {
            FColumns = std::move(result->Columns);
            FColumnsWidth = width;
          }
        }
        // The next step starts before AChanged runs, so a width asked during this step is not held
        // up by the callback.
        StartNext();
        if (current && FChanged)
          FChanged(read);
      });
}

} // namespace tarvo
