#pragma once
// The rules of the cart editor that need no window: new-cart defaults, the reading and
// writing of its number fields, its three drop-down lists, the six markers, the waveform's
// columns and pixel positions, and the state of its preview (closed, opened and stopped,
// playing) over one IMediaPreview.
//
// Marker values are seconds from the start of the audio file, shown with three decimals
// and "." whatever the locale. Rounding is to nearest, ties to even.

#include "uCartStore.h"
#include "uFieldEntry.h"
#include "uMediaPreview.h"

#include <QRgb>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarvo {

// All fields cleared, then the number, "<number>.wav", type "song", ending "smart_cut",
// stretch allowed with 3 % and 5 %, schedulable, rating "C", no year or chart peaks.
void InitCartDefaults(TCartMetaDef &ACart, int ACartID);

// Seconds with three decimals ("12.500"); a negative value shows 0.000.
QString FormatMarkerValue(double ASeconds);
// "m:ss.t" of milliseconds (83456 -> "1:23.4"); a negative value counts as 0.
QString FormatPreviewTime(std::int64_t AMs);

// The drop-down lists: captions in list order and the stored word of each index.
inline const QStringList CART_RATING_CAPTIONS{"A", "B", "C", "D", "E", "F"};
inline const QStringList CART_ITEM_TYPE_CAPTIONS{"Song", "Jingle", "Voice Link", "Advert", "News", "Media"};
inline const QStringList CART_ITEM_TYPE_VALUES{"song", "jingle", "link", "advert", "news", "media"};
inline const QStringList CART_END_MODE_CAPTIONS{"Smart Cut", "Play Full", "Hook Out", "Fade"};
inline const QStringList CART_END_MODE_VALUES{"smart_cut", "play_full", "hook_out", "fade"};
// The rating's letter after NormalizeSongRating, as a list index (2 = "C" when outside).
int RatingListIndex(const QString &ARating);
// Item type compared ignoring case with the values after "song"; anything else is 0 (Song).
int ItemTypeListIndex(const QString &AItemType);
// "play_full", "hook_out", "fade" give 1 to 3; anything else 0 (Smart Cut).
int EndModeListIndex(const QString &AEndMode);

// The six markers in the order of the Markers group and of the Set buttons' tags (1..6).
struct TCartMarkerDef {
  const char *Caption;
  const char *WaveLabel;
  QRgb Color;
  double TCartMetaDef::*Field;
};
inline const std::array<TCartMarkerDef, 6> CART_MARKERS{{
    {"Intro Start", "IS", 0xFFFFFF00, &TCartMetaDef::IntroStartSec},
    {"Intro End", "IE", 0xFF00FF00, &TCartMetaDef::IntroMarkerSec},
    {"Hook Start", "HS", 0xFF47B3FF, &TCartMetaDef::HookStartSec},
    {"Hook End", "HE", 0xFF00FFFF, &TCartMetaDef::HookEndSec},
    {"Extro Start", "XS", 0xFFFF0000, &TCartMetaDef::OutroMarkerSec},
    {"Extro End", "XE", 0xFFFF8040, &TCartMetaDef::OutroEndSec},
}};

// --- The typed fields ---------------------------------------------------------------------

// The fields typed as numbers, in the order Save reads them (the markers in the order of
// CART_MARKERS). Their texts go to ReadCartEntries as the editor shows them.
enum TCartEntry {
  ceYear,
  ceUKChart,
  ceUSChart,
  ceDuration,
  ceMaxStretch,
  ceMaxShrink,
  ceFirstMarker,
  CART_ENTRY_COUNT = ceFirstMarker + 6
};
using TCartEntryTexts = std::array<QString, CART_ENTRY_COUNT>;

// A cart plays at most a day; its duration 0 is "length unknown".
inline constexpr int MAX_CART_DURATION_SEC = 86400;
// What the duration field takes.
const TNumberField &CartDurationField();

// Reads the typed fields into ACart: each as typed, or the first that does not read is
// refused: false, with ARefused that field and AMessage its sentence, and ACart unchanged.
// Year and chart peaks are whole numbers from 1 to 9999 or empty (none); the stretch and
// shrink limits those of a cart range. AFileSeconds, above 0, is the length of the audio file
// as read: it is the cart's duration whatever the duration field says (the editor shows it
// there and takes no other), and no marker lies beyond it; without it the typed duration, when
// above 0, bounds the markers. A marker pair out of order (a start after its end, with the end
// set) is refused rather than stored reordered.
bool ReadCartEntries(const TCartEntryTexts &ATexts, double AFileSeconds, TCartMetaDef &ACart, int &ARefused,
                     QString &AMessage);
// A marker's text as the waveform draws it: seconds at or above 0, else false (not drawn).
bool ReadMarkerForDrawing(const QString &AText, double &ASeconds);

// The marker value a Set button writes: the playhead in seconds, at least 0 and at most
// AEffectiveDurationSec when that is above 0.
double MarkerValueFromPlayhead(std::int64_t APositionMs, int AEffectiveDurationSec);

// --- Waveform ----------------------------------------------------------------------------

// The extremes of one pixel column of the waveform, per lane (a mono file fills both lanes
// from its one channel).
struct TWaveColumn {
  std::int16_t LeftMin, LeftMax, RightMin, RightMax;
};
// One column per pixel: FramesTotal div AWidth frames each (at least 1), the last column
// ending at the last frame. Empty for no samples or a width below 1.
std::vector<TWaveColumn> ComputeWaveColumns(const std::int16_t *ASamples, std::uint32_t AFramesTotal, int AChannels,
                                            int AWidth);
// The pixel of a position on a waveform AWidth wide showing ALength (same unit), rounded.
int WavePixelForPosition(double APosition, double ALength, int AWidth);
// The playhead for pixel AX (held within the width): ALengthMs x X / (width - 1), rounded;
// -1 when the length is below 1.
std::int64_t WavePositionForPixel(int AX, int AWidth, std::int64_t ALengthMs);

// --- A downloaded cover waiting for Save ----------------------------------------------------

// The editor downloads a found cover under a name of its own beside the covers, and only Save
// puts it over "covers/<cart>.jpg": a cancelled editor leaves the cart's cover file as it was.
// A pending file that is dropped, or still pending when this object goes, is removed.
class TPendingCover {
public:
  TPendingCover() = default;
  ~TPendingCover() { Drop(); }
  TPendingCover(const TPendingCover &) = delete;
  TPendingCover &operator=(const TPendingCover &) = delete;

  // A fresh hidden name in the covers folder for a download for cart ACartID; nothing is
  // created yet.
  static QString NewFileName(int ACartID);
  // AFileName (a finished download) becomes the pending cover of ACartID; an earlier one is
  // dropped.
  void Take(const QString &AFileName, int ACartID);
  void Drop();
  bool Active() const { return !FFileName.isEmpty(); }
  const QString &FileName() const { return FFileName; }
  // Where Commit puts it, relative to the media folder.
  QString RelativePath() const;
  // Puts the pending file over the cart's cover file in one step, then runs AStore (which
  // stores the cart that names the cover). The cover it replaces is kept aside until AStore
  // has succeeded, so a failure leaves the cart and its cover file as they were: when the
  // cover cannot be put in place, ETarvoError is raised before AStore runs; when AStore
  // raises, the old cover is put back and its exception goes on. In both cases the download
  // stays pending, for another Save.
  void Commit(const std::function<void()> &AStore);

private:
  QString FFileName;
  int FCartID = 0;
};

// --- Preview -----------------------------------------------------------------------------

// The editor's preview: which file is open, whether it plays, and the last known position
// and length. The dialog keeps its 100 ms timer running exactly while Playing() is true.
class TCartPreviewState {
public:
  using TRunner = std::function<void(const std::function<void()> &AWork)>;

  // ARunLong runs the slow open (the window waits); by default it runs here.
  explicit TCartPreviewState(std::unique_ptr<IMediaPreview> APreview, TRunner ARunLong = {});

  // Opens AResolvedPath unless it is already open (same text); an empty path or one that
  // names no file closes the preview and fails. AEffectiveDurationSec stands in for a
  // length the preview cannot tell.
  bool EnsureOpen(const QString &AResolvedPath, int AEffectiveDurationSec);
  void Close();
  // Play from the current position; false when the output did not start.
  bool Play();
  void Pause();
  void Stop(); // and back to 0
  // The 100 ms tick: refreshes position and playing state.
  void Tick();
  // Moves the playhead (held within 0 and the known length) and resumes playing when it
  // played and AResume is set. Needs an open preview.
  void MoveToMs(std::int64_t AMs, bool AResume);
  // The last known position, refreshed from the preview when it is open.
  std::int64_t CurrentPositionMs();

  // The counter's total: the length, else AEffectiveDurationSec x 1000; never negative.
  std::int64_t TotalMs(int AEffectiveDurationSec) const;
  QString CounterText(int AEffectiveDurationSec) const;

  bool Opened() const { return FOpened; }
  bool Playing() const { return FPlaying; }
  // Why the preview plays silent while it plays (kept off the air); "" otherwise.
  QString SilentReason() const { return FPlaying ? FPreview->SilentReason() : QString(); }
  const QString &FilePath() const { return FFilePath; }
  std::int64_t PositionMs() const { return FPositionMs; }
  std::int64_t DurationMs() const { return FDurationMs; }

private:
  std::unique_ptr<IMediaPreview> FPreview;
  TRunner FRunLong;
  QString FFilePath;
  bool FOpened = false;
  bool FPlaying = false;
  std::int64_t FPositionMs = 0;
  std::int64_t FDurationMs = 0;
};

} // namespace tarvo
