#pragma once
// How a voice track is stored, for the whole program. A voice track is a cart of its own
// (category "Voice Track", item type "voice_track", which the cart store keeps as "song")
// whose WAV file lies in the media folder's "voice_tracks" folder as "vt_<cart>.wav", and
// whose markers carry its shape, in seconds from the first sample of the recording:
//
//   IntroStartSec   trim-in: the first second that is heard
//   HookStartSec    end of the fade-in (trim-in when there is none)
//   OutroMarkerSec  start of the fade-out (trim-out when there is none)
//   OutroEndSec     trim-out: the voice track stops here under every end mode
//   EndMode         "fade" when the fade-out starts before trim-out, else "play_full"
//
// The incoming day-log row points at it: VoiceTrackCartID, VoiceTrackStartSec (seconds into
// the outgoing item's file at normal speed where the voice track begins to be heard) and
// VoiceTrackNextStartSec (seconds after the trim-in at which the incoming item starts).
//
// Every time value here is a whole number of seconds; rounding is to the nearest integer
// with ties to even.

#include "uCartStore.h"
#include "uPlayerContext.h"
#include "uDateTime.h"
#include "uScheduleItems.h"

#include <QString>

namespace tarvo {

inline const QString VOICE_TRACK_FOLDER_NAME = QStringLiteral("voice_tracks");
inline const QString VOICE_TRACK_CATEGORY = QStringLiteral("Voice Track");
inline const QString VOICE_TRACK_ITEM_TYPE = QStringLiteral("voice_track");
// Cart numbers for new voice tracks when no cart range has the default type "link".
inline constexpr int VOICE_TRACK_DEFAULT_FIRST_CART = 110001;
inline constexpr int VOICE_TRACK_DEFAULT_LAST_CART = 120000;

inline const QString MSG_VT_NO_INCOMING =
    QStringLiteral("The selected end-of-voice-track item does not have a playable cart audio file.");
inline const QString MSG_VT_NO_OUTGOING =
    QStringLiteral("No cart-backed item could be found before the selected song for voice tracking.");
inline const QString MSG_VT_NO_CART = QStringLiteral("No cart was allocated for the voice track.");
inline const QString MSG_VT_NOTHING_RECORDED = QStringLiteral("Record a voice track before saving it to the log.");
inline const QString MSG_VT_ROWS_CHANGED =
    QStringLiteral("The day log was changed elsewhere while this voice track was open: its items are not the ones "
                   "it was recorded between any more. Nothing was saved. Close the voice track and open it again.");

// One side of the segue.
struct TScheduleCueInfo {
  TScheduleItemDef ScheduleItem;
  TCartMetaDef Cart;
  QString FilePath;     // absolute path of the cart's audio file
  int DurationSec = 0;  // playing length from the start of the file
  int IntroStartSec = 0;
  int IntroEndSec = 0;  // at least IntroStartSec
  bool Valid = false;   // the audio file exists
};

// The shape of a voice track. StartSec counts from the start of the outgoing item's file;
// every other field from the first sample of the recording.
struct TVoiceTrackShape {
  int StartSec = 0;        // where the voice track begins to be heard in the outgoing item
  int NextStartSec = 0;    // the next-song point
  int TrimStartSec = 0;
  int TrimEndSec = 1;
  int FadeInEndSec = 0;
  int FadeOutStartSec = 1;

  bool operator==(const TVoiceTrackShape &) const = default;
};

// Keeps the invariants, raw = the recording's length (at least 1): 0 <= trim-in <= raw - 1;
// trim-in < trim-out <= raw; fade-in end and fade-out start within trim-in .. trim-out (a
// fade-in end past trim-out drops the fade-in, a fade-out start before trim-in drops the
// fade-out); the next-song point within trim-in .. trim-out.
void NormalizeVoiceTrackShape(TVoiceTrackShape &AShape, int ARawSec);
// Trim-out minus trim-in when positive, else 1.
int VoiceTrackPlayDurationSec(const TVoiceTrackShape &AShape);
// The next-song point after the trim-in (0 when before it), at most the played length.
int EffectiveNextSongOffsetSec(const TVoiceTrackShape &AShape);
// The fades of a voice track as its player's, for a recording at ASampleRate Hz: in from the
// trim-in to the fade-in's end, out from the fade-out's start to the trim-out.
TPlayerFades VoiceTrackFades(const TVoiceTrackShape &AShape, double ASampleRate);

// Whole seconds, nearest, ties to even.
int RoundVoiceTrackSec(double ASeconds);
// A regular file exists at APath ("" never does).
bool VoiceTrackFileExists(const QString &APath);

// Seconds as "m:ss"; negative counts as 0.
QString FormatSecs(int ASec);
// "yyyy-mm-dd hh:nn:ss".
QString DateTimeToISOText(const TDateTime &AValue);
// The trimmed stored path resolved by the media rule; "" for a blank path.
QString ResolveMediaAbsolutePath(const QString &APath);
QString MakeRelativeMediaPath(const QString &AAbsolutePath);
// The media folder's "voice_tracks" folder (not created here).
QString GetVoiceTrackMediaFolder();
// "vt_<cart>.wav".
QString VoiceTrackFileName(int ACartID);
// "voice_tracks/vt_<cart>.wav", as stored in the cart.
QString VoiceTrackRelativePath(int ACartID);
// The same file as an absolute path.
QString VoiceTrackAbsolutePath(int ACartID);

// The id of the latest day-log row that starts strictly before ABefore, carries a cart and
// is not an automatic link; 0 when there is none.
int FindPreviousCartBackedScheduleItemID(const TDateTime &ABefore);
// The cart numbers of new voice tracks: the first range whose default type is "link"
// (ignoring case and blanks), or 110001 to 120000 without one.
void VoiceTrackCartRange(int &AFirst, int &ALast);
// The first free number of that range; when the range is full, the larger of the highest
// cart + 1 and the range's end + 1. Only a guess while the dialog is open: the save takes
// the first number that is free at that moment.
int FindNextFreeVoiceTrackCartID();
// Fills ACue from the row AScheduleItemID and its cart; the result is ACue.Valid. ACue is
// cleared first.
bool TryLoadCueInfo(int AScheduleItemID, TScheduleCueInfo &ACue);
// Where a voice track starts when the row has none yet: the outgoing cart's extro start
// rounded when above 0, else its playing length - 10 when that is 11 or more, else 0.
int DefaultVoiceTrackStartSec(const TScheduleCueInfo &AOutgoing);

// The voice-track cart as stored: ACart keeps its number-independent history (year, rating,
// chart peaks) and everything else is set from the arguments.
void FillVoiceTrackCart(TCartMetaDef &ACart, int ACartID, const QString &ARelativePath, int ARawSec,
                        const TVoiceTrackShape &AShape, const QString &AOutgoingTitle,
                        const QString &AIncomingTitle);

struct TVoiceTrackSaveRequest {
  int CartID = 0;          // the row's voice-track cart; below 1: a new cart takes the first free
                           // number of the voice-track range at the moment of the save
  QString AbsolutePath;    // an existing voice track's file: the recording that is kept, or
                           // where the take goes
  QString RelativePath;    // what an existing voice track's cart stores as its file
  QString TakePath;        // a new take that replaces the recording; empty: keep the recording
  int RawSec = 0;          // length of the recording that is kept (the take, when there is one)
  TVoiceTrackShape Shape;
  int OutgoingDurationSec = -1; // the outgoing item's playing length; the start is held within it
                                // (below 0: not held)
  QString OutgoingTitle;   // cart titles of the two sides
  QString IncomingTitle;
  TScheduleItemDef OutgoingRow; // the outgoing row as read when the dialog opened (ID below 1:
                                // not compared)
};

// Saves a voice track: the cart and the marks on ARow (the incoming row as read when the
// dialog opened) in one transaction, with the re-timing of the hour, and the take in place of
// the recording's file. Of the row only its three voice-track fields are written. A refusal
// (no recording, a number range with no free number, either row changed elsewhere since it
// was read apart from its timing, the re-timing's fitting errors, any database or file
// error) stores nothing: no cart, no row change, the recording and the take as they were.
// Returns the cart number; ARow receives the row as stored.
int PersistVoiceTrack(const TVoiceTrackSaveRequest &ARequest, TScheduleItemDef &ARow);

} // namespace tarvo
