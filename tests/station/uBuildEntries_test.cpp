// labels: unit
#include "uBuildEntries.h"
#include "uCartPool.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TBuildEntry Song(int ASourceSec, int AStretch = 3, int AShrink = 5)
{
  TBuildEntry e;
  e.ItemType = QStringLiteral("song");
  e.DurationSec = ASourceSec;
  e.SourceDurationSec = ASourceSec;
  e.CanTimeStretch = true;
  e.CanDrop = true;
  e.MaxStretchPct = AStretch;
  e.MaxShrinkPct = AShrink;
  return e;
}

TBuildEntry Fixed(int ASec, bool ACanDrop = false)
{
  TBuildEntry e;
  e.ItemType = QStringLiteral("jingle");
  e.DurationSec = ASec;
  e.SourceDurationSec = ASec;
  e.CanDrop = ACanDrop;
  e.Notes = QStringLiteral("Auto link");
  return e;
}

struct StretchCase {
  const char *name;
  TBuildEntryArray entries;
  int target;
  bool fits;
  QList<int> lengths;
  QStringList notes;
};

} // namespace

TEST(UniformStretch, Table)
{
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // notes keep "." anyway
  const StretchCase cases[] = {
      {"stretch to fit", {Song(200), Song(190), Fixed(10)}, 410, true, {205, 195, 10},
       {"Time stretch +2.5%", "Time stretch +2.6%", "Auto link"}},
      {"shrink to fit", {Song(200), Song(190), Fixed(10)}, 390, true, {195, 185, 10},
       {"Time shrink -2.5%", "Time shrink -2.6%", "Auto link"}},
      {"beyond the limit resets", {Song(200), Song(190), Fixed(10)}, 420, false, {200, 190, 10}, {"", "", "Auto link"}},
      {"fixed entries fill the target", {Song(200), Fixed(420)}, 410, false, {200, 420}, {"", "Auto link"}},
      {"no eligible song, exact", {Fixed(100), Fixed(20)}, 120, true, {100, 20}, {"Auto link", "Auto link"}},
      {"no eligible song, short", {Fixed(100)}, 120, false, {100}, {"Auto link"}},
      {"change too small for a note", {Song(3000)}, 3001, true, {3001}, {""}},
      {"last song absorbs the remainder", {Song(100), Song(100), Song(100)}, 301, true, {100, 100, 101},
       {"", "", "Time stretch +1.0%"}},
      {"target not above zero", {Song(100)}, 0, false, {100}, {""}},
      // 88 x 1.0294 rounds to 91 s, +3.4 % against a 3 % limit: the song keeps 90 s and the
      // second goes to the song after it, or before it when it is the last.
      {"rounding stays within a short song's limit", {Song(88), Song(1000)}, 1120, true, {90, 1030},
       {"Time stretch +2.3%", "Time stretch +3.0%"}},
      {"remainder passes to an earlier song", {Song(1000), Song(88)}, 1120, true, {1030, 90},
       {"Time stretch +3.0%", "Time stretch +2.3%"}},
      {"remainder beyond every limit", {Song(88), Song(88)}, 181, false, {88, 88}, {"", ""}},
      // A shrink limit of 100 % or more is held below 100 %, so no song reaches 0 seconds.
      {"shrink limit capped", {Song(100, 3, 100)}, 1, true, {1}, {"Time shrink -99.0%"}},
      {"shrink limit capped, no fit", {Song(100, 3, 150), Fixed(50)}, 50, false, {100, 50}, {"", "Auto link"}},
  };
  for (const StretchCase &c : cases) {
    TBuildEntryArray entries = c.entries;
    EXPECT_EQ(TryApplyUniformTimingAdjustment(entries, c.target), c.fits) << c.name;
    ASSERT_EQ(entries.size(), c.lengths.size()) << c.name;
    for (int i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].DurationSec, c.lengths[i]) << c.name << " #" << i;
      EXPECT_EQ(entries[i].Notes, c.notes[i]) << c.name << " #" << i;
      const double rate = entries[i].DurationSec > 0 ? double(entries[i].SourceDurationSec) / entries[i].DurationSec : 1.0;
      EXPECT_DOUBLE_EQ(entries[i].PlaybackRate, rate) << c.name << " #" << i;
    }
  }
  QLocale::setDefault(QLocale::c());
}

TEST(UniformStretch, Bounds)
{
  struct TCase {
    int Source, Pct, Length;
  };
  // The longest length never stretches a song beyond its limit: 88 s at 3 % is 90.64 s, so
  // 90 s; 1.07 is not exact in binary, yet 100 s at 7 % gives 107 s.
  for (const TCase &c : {TCase{88, 3, 90}, TCase{100, 7, 107}, TCase{200, 3, 206}, TCase{500, 0, 500}}) {
    EXPECT_EQ(StretchLongestLength(Song(c.Source, c.Pct, 5)), c.Length) << c.Source << " s at +" << c.Pct;
  }
  // Nor does the shortest shrink it beyond: 235 s at 5 % is 223.25 s, so 224 s; 0.93 is not
  // exact in binary, yet 500 s at 7 % gives 465 s.
  for (const TCase &c : {TCase{235, 5, 224}, TCase{135, 5, 129}, TCase{500, 7, 465}, TCase{200, 5, 190}}) {
    EXPECT_EQ(StretchShortestLength(Song(c.Source, 3, c.Pct)), c.Length) << c.Source << " s at -" << c.Pct;
  }
}

// Every whole-second length from the shortest to the longest plays exactly at a rate within
// the song's limits, for songs that start at a cue (the player rounds its start on its own
// time scale, which can take a second off or add one at the limits' rates), and no length
// beyond them can be planned.
TEST(UniformStretch, EveryLengthPlaysExactlyAtARateWithinTheLimits)
{
  for (const double cue : {0.0, 0.5, 1.5, 2.4, 2.5, 3.5, 4.5}) {
    for (int file = 150; file <= 330; file += 5) {
      TCartRow cart;
      cart.ID = 9;
      cart.ItemType = QStringLiteral("song");
      cart.SourceDurationSec = file;
      cart.IntroStartSec = cue;
      cart.EndMode = QStringLiteral("play_full");
      cart.AllowTimeStretch = true;
      cart.MaxStretchPct = 3;
      cart.MaxShrinkPct = 5;
      cart.DurationSec = CartPlayingLengthSec(cart);
      TBuildEntryArray entries;
      AddCartEntry(entries, cart, 0, true, -1);
      const TBuildEntry song = entries.at(0);
      const int shortest = StretchShortestLength(song);
      const int longest = StretchLongestLength(song);
      const std::string what = std::to_string(file) + " s from " + std::to_string(cue) + " s";
      EXPECT_GE(shortest * 100, cart.DurationSec * 95) << what;
      EXPECT_LE(longest * 100, cart.DurationSec * 103) << what;
      for (int target = shortest - 1; target <= longest + 1; ++target) {
        entries = {song};
        const bool within = target >= shortest && target <= longest;
        ASSERT_EQ(TryApplyUniformTimingAdjustment(entries, target), within) << what << ", " << target << " s";
        if (!within)
          continue;
        const double rate = entries.at(0).PlaybackRate;
        EXPECT_GE(rate, 1.0 / 1.03) << what << ", " << target << " s";
        EXPECT_LE(rate, 1.0 / 0.95) << what << ", " << target << " s";
        EXPECT_EQ(CartPlayingLengthSec(song.ItemType, song.Markers, rate), target) << what << ", " << target << " s";
      }
    }
  }
}

TEST(UniformStretch, RepeatedCallsStartFromTheSourceLengths)
{
  TBuildEntryArray entries{Song(200), Song(190), Fixed(10)};
  ASSERT_TRUE(TryApplyUniformTimingAdjustment(entries, 410));
  ASSERT_TRUE(TryApplyUniformTimingAdjustment(entries, 390));
  EXPECT_EQ(entries[0].DurationSec, 195);
  ResetTimingAdjustments(entries);
  EXPECT_EQ(entries[0].DurationSec, 200);
  EXPECT_EQ(entries[0].Notes, QString());
  EXPECT_EQ(entries[2].Notes, QStringLiteral("Auto link")) << "other entries keep their notes";
}

TEST(BuildEntries, ListOperations)
{
  TBuildEntryArray entries{Fixed(10, false), Song(100), Fixed(20, true), Fixed(30, false)};
  DeleteBuildEntry(entries, -1);
  DeleteBuildEntry(entries, 4);
  EXPECT_EQ(entries.size(), 4);
  EXPECT_EQ(TotalBuildDuration(entries), 160);

  TrimEntriesToDuration(entries, 45);
  // Both droppable entries go; the fixed ones stay even though the total is still over.
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(TotalBuildDuration(entries), 40);
  EXPECT_FALSE(DropLastDroppableEntry(entries));

  TCartRow jingle;
  jingle.ID = 7;
  jingle.ItemType = QStringLiteral("jingle");
  jingle.DurationSec = 8;
  jingle.SourceDurationSec = 0;
  jingle.AllowTimeStretch = true;
  TCartRow odd = jingle;
  odd.ItemType = QStringLiteral("voice_track");
  TBuildEntryArray built;
  AddCartEntry(built, jingle, 3, true, 120);
  AddCartEntry(built, odd, 4, false, -1);
  AddMarkerEntry(built, QStringLiteral("marker"), QStringLiteral("soft"), QStringLiteral(" Top "), QString(),
                 QStringLiteral(" note "), 0, 5, 0, false);
  EXPECT_EQ(built[0].ItemType, QStringLiteral("jingle"));
  EXPECT_FALSE(built[0].CanTimeStretch) << "only songs stretch";
  EXPECT_EQ(built[0].SourceDurationSec, 8);
  EXPECT_EQ(built[0].TargetTimeSec, 120);
  EXPECT_EQ(built[1].ItemType, QStringLiteral("cart"));
  EXPECT_EQ(built[2].Title, QStringLiteral("Top"));
  EXPECT_EQ(built[2].Notes, QStringLiteral("note"));
  EXPECT_EQ(FindCartIndexByID(TCartArray{jingle, odd}, 7), 0);
  EXPECT_EQ(FindCartIndexByID(TCartArray{jingle}, 8), -1);
}

// A song is planned, stretched and put back by what the player plays (from its cue to its end
// marker), not by its whole file; at the rate a stretch gives it, the player, rounding its own
// start and stop points, plays exactly the planned seconds.
TEST(UniformStretch, PlansWhatThePlayerPlays)
{
  TCartRow cart;
  cart.ID = 9;
  cart.ItemType = QStringLiteral("song");
  cart.SourceDurationSec = 230;
  cart.IntroStartSec = 2.4;
  cart.OutroMarkerSec = 200.0;
  cart.EndMode = QStringLiteral("smart_cut");
  cart.AllowTimeStretch = true;
  cart.MaxStretchPct = 3;
  cart.MaxShrinkPct = 5;
  cart.DurationSec = CartPlayingLengthSec(cart);
  ASSERT_EQ(cart.DurationSec, 198);

  for (int target = 388; target <= 408; ++target) {
    TBuildEntryArray entries;
    AddCartEntry(entries, cart, 0, true, -1);
    entries.append(Song(200));
    ASSERT_TRUE(TryApplyUniformTimingAdjustment(entries, target)) << target;
    const TBuildEntry &song = entries.at(0);
    EXPECT_EQ(CartPlayingLengthSec(song.ItemType, song.Markers, song.PlaybackRate), song.DurationSec) << target;
    EXPECT_EQ(StoredSourceDurationSec(song), 230) << "a row still names the whole file, where its end marker lies";
    ResetTimingAdjustments(entries);
    EXPECT_EQ(entries.at(0).DurationSec, 198) << target;
    EXPECT_EQ(entries.at(0).PlaybackRate, 1.0) << target;
  }
}
