#pragma once
// The waveform of a WAV file for a window: the file is read by the player's loader and its
// per-column extremes (ComputeWaveColumns) are worked out on a worker thread, once per file
// and once per width, so the window thread never reads the file or walks its samples; a
// repaint only draws finished columns. A one-hour stereo file (635 MB) takes a moment to
// read; the window stays responsive meanwhile.
//
// Everything but the work itself lives on the owner's thread: results come back through its
// event loop, and a result for a file or width that has been replaced since is dropped. The
// sound read stays in memory while the file is shown, so a new width needs no second read.

#include "uCartEditState.h"
#include "uWorkerCall.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace tarvo {

struct TWavPcm16;

class TWaveformPeaks {
public:
  // AChanged runs on the owner's thread when a read has ended (AReadEnded: Loaded() now says
  // whether the file was accepted) or new columns have arrived.
  explicit TWaveformPeaks(std::function<void(bool AReadEnded)> AChanged);
  // Waits for a running step to end; its result is dropped.
  ~TWaveformPeaks();
  TWaveformPeaks(const TWaveformPeaks &) = delete;
  TWaveformPeaks &operator=(const TWaveformPeaks &) = delete;

  // Forgets the sound shown so far and reads AFileName for columns AWidth pixels wide; ""
  // only forgets.
  void Load(const QString &AFileName, int AWidth);
  // Columns for another width, from the sound already read; the old ones stay meanwhile.
  void SetWidth(int AWidth);
  // Runs the owner's event loop, without user input, until a running read has ended.
  void WaitUntilRead();

  bool Reading() const { return FReading; }
  // The last file read was accepted by the player's loader.
  bool Loaded() const { return FSound != nullptr; }
  // The sound's length in seconds and its channels; 0 without a sound.
  double DurationSeconds() const;
  int Channels() const;
  // The newest columns and the width they were worked out for (the asked width may differ
  // while its columns are still being worked out).
  const std::vector<TWaveColumn> &Columns() const { return FColumns; }
  int ColumnsWidth() const { return FColumnsWidth; }

private:
  void StartNext();

  std::function<void(bool)> FChanged;
  QString FFileName;
  int FWidth = 0;
  bool FReading = false;
  std::uint64_t FGeneration = 0; // a new Load makes every result under way stale
  std::shared_ptr<const TWavPcm16> FSound;
  std::vector<TWaveColumn> FColumns;
  int FColumnsWidth = 0;
  TWorkerCall FWorker; // last: it ends a running step before the rest goes
};

} // namespace tarvo
