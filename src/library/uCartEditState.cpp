/*
 * Implements the cart editor's rules that need no window: new-cart defaults, the list indexes of
 * its drop-downs, the reading of its typed numbers and six markers, waveform columns and the
 * mapping between pixels and times, the preview state, and the pending downloaded cover.
 * ReadCartEntries works on a copy and writes ACart only when every field has read.
 * TCartPreviewState caches the position and length and refreshes them from the preview while it is
 * open. TPendingCover owns a file beside the covers until Commit moves it into place or Drop
 * removes it.
 */
#include "uCartEditState.h"

#include "uAppPaths.h"
#include "uCartRanges.h"
#include "uErrors.h"
#include "uInternetMetadata.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

void InitCartDefaults(TCartMetaDef &ACart, int ACartID)
{
  ACart = TCartMetaDef{};
  ACart.ID = ACartID;
  ACart.FilePath = QString::number(ACartID) + QStringLiteral(".wav");
  ACart.ItemType = ITEM_TYPE_SONG;
  ACart.EndMode = CART_END_MODE_SMART_CUT;
  ACart.AllowTimeStretch = true;
  ACart.MaxStretchPct = 3;
  ACart.MaxShrinkPct = 5;
  ACart.AllowScheduling = true;
  ACart.ReleaseYear = 0;
  ACart.SongRating = DEFAULT_SONG_RATING;
  ACart.UKChartPosition = 0;
  ACart.USChartPosition = 0;
}

QString FormatMarkerValue(double ASeconds) { return FloatToStrFixed(ASeconds < 0 ? 0.0 : ASeconds, 3); }

QString FormatPreviewTime(std::int64_t AMs)
{
  const std::int64_t ms = std::max<std::int64_t>(0, AMs);
  const std::int64_t seconds = ms / 1000;
  // Tenths are cut off, not rounded, and the seconds are zero-padded to two digits: 5099 ms gives
  // seconds 5 and tenth 0, so "0:05.0".
  return QString::asprintf("%lld:%.2lld.%lld", static_cast<long long>(seconds / 60),
                           static_cast<long long>(seconds % 60), static_cast<long long>((ms / 100) % 10));
}

int RatingListIndex(const QString &ARating)
{
  // The first letter of the normalized rating minus 'A': "D" gives 3, and any letter before "A" or
  // after "F" falls back to 2 ("C").
  const int index = NormalizeSongRating(ARating).at(0).unicode() - 'A';
  return index >= 0 && index < CART_RATING_CAPTIONS.size() ? index : 2;
}

int ItemTypeListIndex(const QString &AItemType)
{
  // The search starts at 1 because index 0 is also the fallback, so "song" and an unknown word
  // both give 0.
  for (int i = 1; i < CART_ITEM_TYPE_VALUES.size(); ++i)
    if (SameTextAscii(AItemType, CART_ITEM_TYPE_VALUES[i]))
      return i;
  return 0;
}

int EndModeListIndex(const QString &AEndMode)
{
  for (int i = 1; i < CART_END_MODE_VALUES.size(); ++i)
    if (SameTextAscii(AEndMode, CART_END_MODE_VALUES[i]))
      return i;
  return 0;
}

namespace {

const TNumberField DURATION_FIELD{QStringLiteral("The duration in seconds"), 0, MAX_CART_DURATION_SEC};

// A start marker of a pair and its end; a start after a set end is refused.
struct TMarkerPair {
  int Start;
  int End;
};
// Indexes into CART_MARKERS: intro start and end, hook start and end, extro start and end.
constexpr TMarkerPair MARKER_PAIRS[] = {{0, 1}, {2, 3}, {4, 5}};

QString MarkerName(int AIndex) { return QStringLiteral("The %1 marker").arg(QLatin1String(CART_MARKERS[AIndex].Caption)); }

} // namespace

const TNumberField &CartDurationField() { return DURATION_FIELD; }

bool ReadCartEntries(const TCartEntryTexts &ATexts, double AFileSeconds, TCartMetaDef &ACart, int &ARefused,
                     QString &AMessage)
{
  // All reading goes into this copy, so a refusal part-way leaves ACart as it was.
  TCartMetaDef cart = ACart;
  const auto refuse = [&](int AField, const QString &AMessageText) {
    ARefused = AField;
    AMessage = AMessageText;
    return false;
  };
  const std::pair<const TNumberField *, int *> numbers[] = {
      {&CART_YEAR_FIELD, &cart.ReleaseYear},         {&CART_UK_CHART_FIELD, &cart.UKChartPosition},
      {&CART_US_CHART_FIELD, &cart.USChartPosition}, {&DURATION_FIELD, &cart.DurationSec},
      {&CART_MAX_STRETCH_FIELD, &cart.MaxStretchPct}, {&CART_MAX_SHRINK_FIELD, &cart.MaxShrinkPct},
  };
  // The numbers table must line up with the TCartEntry values before ceFirstMarker, so that
  // numbers[i] reads ATexts[i] and a refusal reports i as the field.
  static_assert(std::size(numbers) == ceFirstMarker);
  for (int i = 0; i < ceFirstMarker; ++i) {
    // The file's length, once read, is the duration: the field only shows it.
    if (i == ceDuration && AFileSeconds > 0)
      continue;
    if (!numbers[i].first->Read(ATexts[i], *numbers[i].second))
      return refuse(i, numbers[i].first->Message());
  }
  // Rounded half to even with a floor of 1 second: 180.5 s gives 180, and 0.3 s gives 0, which is
  // raised to 1.
  if (AFileSeconds > 0)
    cart.DurationSec = static_cast<int>(std::max<std::int64_t>(1, RoundHalfEven(AFileSeconds)));

  // The markers lie within the sound: the file's length to the millisecond shown, else the
  // typed length, else a day.
  TDecimalField marker;
  // A file of 180.4567 s caps the markers at 180.456; with no file and a typed duration of 0, the
  // cap is 86400.
  marker.Max = AFileSeconds > 0      ? std::floor(AFileSeconds * 1000.0) / 1000.0
               : cart.DurationSec > 0 ? double(cart.DurationSec)
                                      : double(MAX_CART_DURATION_SEC);
  // The six marker texts follow the numbers in ATexts, and each is written through its member
  // pointer in CART_MARKERS.
  for (int i = 0; i < 6; ++i) {
    marker.Field = MarkerName(i) + QStringLiteral(" in seconds");
    if (!marker.Read(ATexts[ceFirstMarker + i], cart.*CART_MARKERS[i].Field))
      return refuse(ceFirstMarker + i, marker.Message());
  }
  for (const TMarkerPair &pair : MARKER_PAIRS) {
    const double start = cart.*CART_MARKERS[pair.Start].Field;
    const double end = cart.*CART_MARKERS[pair.End].Field;
    // An end of 0 means the end is not set, so start 12 with end 0 passes, while start 12 with end
    // 10 is refused on the start's field.
    if (end > 0 && start > end)
      return refuse(ceFirstMarker + pair.Start,
                    QStringLiteral("%1 must not lie after the %2 marker, unless that is 0 (not set).")
                        .arg(MarkerName(pair.Start), QLatin1String(CART_MARKERS[pair.End].Caption)));
  }
  ACart = cart;
  return true;
}

bool ReadMarkerForDrawing(const QString &AText, double &ASeconds)
{
  TDecimalField marker;
  // Half the largest double leaves no upper bound in practice, so a marker beyond the file's end
  // still reads for drawing.
  marker.Max = std::numeric_limits<double>::max() / 2;
  return marker.Read(AText, ASeconds);
}

double MarkerValueFromPlayhead(std::int64_t APositionMs, int AEffectiveDurationSec)
{
  // With a duration of 90 s, a playhead at 95000 ms gives 90.0; with duration 0 only the floor of
  // 0 applies.
  double value = std::max(0.0, double(APositionMs) / 1000.0);
  if (AEffectiveDurationSec > 0)
    value = std::min(value, double(AEffectiveDurationSec));
  return value;
}

std::vector<TWaveColumn> ComputeWaveColumns(const std::int16_t *ASamples, std::uint32_t AFramesTotal, int AChannels,
                                            int AWidth)
{
  std::vector<TWaveColumn> columns;
  if (ASamples == nullptr || AFramesTotal == 0 || AWidth < 1 || AChannels < 1)
    return columns;
  // For 44100 frames over 400 pixels this gives 110 frames per column, and column 399 runs from
  // frame 43890 to 44100 (210 frames).
  const std::uint32_t perColumn = std::max<std::uint32_t>(1, AFramesTotal / static_cast<std::uint32_t>(AWidth));
  // With two or more channels, the right lane reads each frame's second sample; any further
  // channels are skipped.
  const int rightOffset = AChannels >= 2 ? 1 : 0;
  columns.reserve(static_cast<std::size_t>(AWidth));
  // When there are fewer frames than pixels, perColumn is 1 and the loop stops at the last frame:
  // 300 frames on 400 pixels give 300 columns.
  for (int x = 0; std::uint64_t(x) * perColumn < AFramesTotal && x < AWidth; ++x) {
    const std::uint32_t first = static_cast<std::uint32_t>(x) * perColumn;
    // The last column runs on to the last frame, so no frame is left out.
    const std::uint32_t last = x == AWidth - 1 ? AFramesTotal : std::min(AFramesTotal, first + perColumn);
    // Plain loops over local extremes, which the compiler vectorises: a repaint walks every
    // sample of the sound.
    const std::int16_t *p = ASamples + std::size_t(first) * AChannels;
    const std::size_t n = last - first;
    // Each column holds at least one frame (first < last), so these starting extremes are always
    // replaced.
    std::int16_t lMin = INT16_MAX, lMax = INT16_MIN, rMin = INT16_MAX, rMax = INT16_MIN;
    if (AChannels == 1) {
      for (std::size_t i = 0; i < n; ++i) {
        lMin = std::min(lMin, p[i]);
        lMax = std::max(lMax, p[i]);
      }
      rMin = lMin;
      rMax = lMax;
    } else {
      const std::size_t step = static_cast<std::size_t>(AChannels);
      for (std::size_t i = 0; i < n; ++i) {
        const std::int16_t l = p[i * step];
        const std::int16_t r = p[i * step + static_cast<std::size_t>(rightOffset)];
        lMin = std::min(lMin, l);
        lMax = std::max(lMax, l);
        rMin = std::min(rMin, r);
        rMax = std::max(rMax, r);
      }
    }
    columns.push_back(TWaveColumn{lMin, lMax, rMin, rMax});
  }
  return columns;
}

int WavePixelForPosition(double APosition, double ALength, int AWidth)
{
  if (ALength <= 0)
    return 0;
  // Position 30 of length 60 on a width of 201 gives 30 / 60 x 200 = 100. A width of 1 divides by
  // 1, so every position maps to pixel 0 or beyond.
  return static_cast<int>(RoundHalfEven(APosition / ALength * std::max(AWidth - 1, 1)));
}

std::int64_t WavePositionForPixel(int AX, int AWidth, std::int64_t ALengthMs)
{
  if (ALengthMs < 1)
    return -1;
  // A pixel past either edge is held at the edge: on a width of 201 with 60000 ms, x 100 gives
  // 30000, and x 500 gives the full 60000.
  const int x = std::clamp(AX, 0, std::max(AWidth - 1, 0));
  return RoundHalfEven(double(ALengthMs) * x / std::max(AWidth - 1, 1));
}

TCartPreviewState::TCartPreviewState(std::unique_ptr<IMediaPreview> APreview, TRunner ARunLong)
    : FPreview(std::move(APreview)), FRunLong(std::move(ARunLong))
{
}

bool TCartPreviewState::EnsureOpen(const QString &AResolvedPath, int AEffectiveDurationSec)
{
  // A path that names no file also closes a preview that is currently open, so a stale file never
  // stays loaded.
  if (AResolvedPath.isEmpty() || !QFileInfo(AResolvedPath).isFile()) {
    Close();
    return false;
  }
  // Reopening the same path would reset the position, so it is kept as it is.
  if (FOpened && FFilePath == AResolvedPath)
    return true;
  Close();
  bool opened = false;
  std::int64_t length = -1;
  const auto open = [&] {
    opened = FPreview->Open(AResolvedPath);
    length = opened ? FPreview->LengthMs() : -1;
  };
  // The open, and the read of the length, run in the runner when one was given; otherwise they run
  // in this call.
  if (FRunLong)
    FRunLong(open);
  else
    open();
  if (!opened)
    return false;
  FOpened = true;
  FFilePath = AResolvedPath;
  // A negative length from the preview falls back to the cart's duration: an effective 90 s gives
  // 90000 ms.
  FDurationMs = length >= 0 ? length : std::int64_t(AEffectiveDurationSec) * 1000;
  FPositionMs = 0;
  return true;
}

void TCartPreviewState::Close()
{
  if (FOpened) {
    FPreview->Stop();
    FPreview->Close();
  }
  FOpened = false;
  FPlaying = false;
  FFilePath.clear();
  FPositionMs = 0;
  FDurationMs = 0;
}

bool TCartPreviewState::Play()
{
  if (!FOpened)
    return false;
  // The position is refreshed first, so Play after Pause resumes where the preview stopped.
  FPositionMs = CurrentPositionMs();
  FPlaying = FPreview->Play(FPositionMs);
  return FPlaying;
}

void TCartPreviewState::Pause()
{
  if (!FOpened)
    return;
  FPreview->Pause();
  // The position is read after the pause, so it is the point where sound stopped.
  FPositionMs = CurrentPositionMs();
  FPlaying = false;
}

void TCartPreviewState::Stop()
{
  if (!FOpened)
    return;
  FPreview->Stop();
  FPreview->Seek(0);
  FPositionMs = 0;
  FPlaying = false;
}

void TCartPreviewState::Tick()
{
  if (!FOpened) {
    FPlaying = false;
    return;
  }
  FPositionMs = CurrentPositionMs();
  // IsPlaying turns false when the sound ends by itself, which Tick reports as not playing.
  FPlaying = FPreview->IsPlaying();
}

void TCartPreviewState::MoveToMs(std::int64_t AMs, bool AResume)
{
  if (!FOpened)
    return;
  // -500 becomes 0, and 200000 with a known length of 180000 becomes 180000; a length of 0 leaves
  // no upper limit.
  std::int64_t ms = std::max<std::int64_t>(0, AMs);
  if (FDurationMs > 0)
    ms = std::min(ms, FDurationMs);
  FPreview->Seek(ms);
  FPositionMs = ms;
  if (AResume)
    FPlaying = FPreview->Play(ms);
  else
    FPlaying = FPlaying && FPreview->IsPlaying();
}

std::int64_t TCartPreviewState::CurrentPositionMs()
{
  if (FOpened) {
    const std::int64_t ms = FPreview->PositionMs();
    // A negative position from the preview is ignored, and the last known value stays.
    if (ms >= 0)
      FPositionMs = ms;
  }
  return FPositionMs;
}

std::int64_t TCartPreviewState::TotalMs(int AEffectiveDurationSec) const
{
  const std::int64_t total = FDurationMs >= 1 ? FDurationMs : std::int64_t(AEffectiveDurationSec) * 1000;
  return std::max<std::int64_t>(0, total);
}

QString TCartPreviewState::CounterText(int AEffectiveDurationSec) const
{
  return QStringLiteral("Preview: ") + FormatPreviewTime(FPositionMs) + QStringLiteral(" / ") +
         FormatPreviewTime(TotalMs(AEffectiveDurationSec));
}

QString TPendingCover::NewFileName(int ACartID)
{
  // The pending name lies in the target's own folder with a leading dot, e.g.
  // ".<base>-<uuid>.pending.<suffix>", so Commit's rename stays within one file system.
  const QString target = AppMediaFolder() + QLatin1Char('/') + CartCoverRelativePath(ACartID);
  const QFileInfo info(target);
  return info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() + QLatin1Char('-') +
         QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pending.") + info.suffix();
}

void TPendingCover::Take(const QString &AFileName, int ACartID)
{
  // Taking the same file name again keeps the file; only a different earlier file is deleted.
  if (AFileName != FFileName)
    Drop();
  FFileName = AFileName;
  FCartID = ACartID;
}

void TPendingCover::Drop()
{
  if (FFileName.isEmpty())
    return;
  QFile::remove(FFileName);
  FFileName.clear();
  FCartID = 0;
}

QString TPendingCover::RelativePath() const { return Active() ? CartCoverRelativePath(FCartID) : QString(); }

namespace {

[[noreturn]] void RaiseCoverError(const QString &AWhat, const QString &AFileName, int AError)
{
  throw ETarvoError(AWhat + AFileName + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(AError)));
}

bool RenameFile(const QString &AFrom, const QString &ATo)
{
  return std::rename(QFile::encodeName(AFrom).constData(), QFile::encodeName(ATo).constData()) == 0;
}

} // namespace

void TPendingCover::Commit(const std::function<void()> &AStore)
{
  const QString target = AppMediaFolder() + QLatin1Char('/') + RelativePath();
  const QByteArray targetName = QFile::encodeName(target);
  // The cover being replaced gets a second name beside it (no copy, and the cover file is
  // never missing); a folder that cannot link gets a copy.
  QString kept;
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at the target is itself kept aside; a
  // directory there gets no kept name.
  if (::lstat(targetName.constData(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    kept = NewFileName(FCartID);
    if (::link(targetName.constData(), QFile::encodeName(kept).constData()) != 0 && !QFile::copy(target, kept)) {
      // errno is saved before QFile::remove, which may overwrite it.
      const int error = errno;
      QFile::remove(kept);
      RaiseCoverError(QStringLiteral("Could not keep the old cover "), target, error);
    }
  }
  // rename() replaces the old cover atomically.
  if (!RenameFile(FFileName, target)) {
    const int error = errno;
    if (!kept.isEmpty())
      QFile::remove(kept);
    RaiseCoverError(QStringLiteral("Could not store the cover "), target, error);
  }
  // The new cover is already in place here, so a failing store has to undo both the rename and the
  // replacement.
  try {
    AStore();
  } catch (...) {
    // The download goes back to its pending name and the old cover (or none) back in place.
    RenameFile(target, FFileName);
    if (!kept.isEmpty())
      RenameFile(kept, target);
    throw;
  }
  // The kept name is only a second name or a copy of the old cover, so removing it leaves the new
  // cover in place.
  if (!kept.isEmpty())
    QFile::remove(kept);
  // The file is now the cart's cover, so it is released without deletion and the destructor's Drop
  // leaves it alone.
  FFileName.clear();
  FCartID = 0;
}

} // namespace tarvo
