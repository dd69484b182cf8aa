// labels: unit asan
// Automatic links between songs: where they fall, how the jingle rotation and the hour's
// state follow them, and where they never go.

#include "ScheduleEngineTestSupport.h"
#include "uAutoLinks.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const TDateTime HOUR = TDateTime::FromParts(2024, 5, 7, 10);

TClockDef LinkClock(const QString &AMode, int ACount, int AInterval = 3)
{
  TClockDef clock;
  clock.AutoLinksEnabled = true;
  clock.AutoLinkMode = AMode;
  clock.AutoLinkCount = ACount;
  clock.AutoLinkSongInterval = AInterval;
  clock.AutoLinkRepeatMinutes = 0;
  return clock;
}

TBuildEntryArray Songs(int ACount, int ASec)
{
  TBuildEntryArray entries;
  for (int i = 0; i < ACount; ++i)
    AddCartEntry(entries, PoolSong(100 + i, ASec), 0, true, -1);
  return entries;
}

// "S" for a song, "L" for an automatic link, "J" for another jingle, "-" for anything else.
QString Shape(const TBuildEntryArray &AEntries)
{
  QString shape;
  for (const TBuildEntry &entry : AEntries)
    shape += IsSongEntry(entry) ? QLatin1Char('S')
             : IsLinkEntry(entry) ? (entry.Notes == AUTO_LINK_NOTE ? QLatin1Char('L') : QLatin1Char('J'))
                                  : QLatin1Char('-');
  return shape;
}

struct TLinkRun {
  TBuildEntryArray Entries;
  TLinkRotationState Rotation;
  TAutoLinkHourState Hour;
  TCategoryTotals Totals;
};

TLinkRun ApplyLinks(const TClockDef &AClock, TBuildEntryArray AEntries, int ABlockStartSec = 0,
             const TCartArray &APool = {PoolJingle(1, 10, QStringLiteral("IDs"))})
{
  TLinkRun run;
  run.Entries = std::move(AEntries);
  ApplyAutoLinksToEntries(run.Entries, APool, AClock, run.Rotation, run.Hour, HOUR, ABlockStartSec, run.Totals);
  return run;
}

} // namespace

TEST(AutoLinks, PerHourSpreadsTheCountOverTheHour)
{
  // Two links: after the song ending at 1200 s, then after the one ending past 2400 s (the
  // first link's 10 s count too, so the fourth song ends at 2410 s).
  const TLinkRun run = ApplyLinks(LinkClock(AUTO_LINK_MODE_PER_HOUR, 2), Songs(6, 600));
  EXPECT_EQ(Shape(run.Entries), QStringLiteral("SSLSSLSS"));
  const TBuildEntry &link = run.Entries.at(2);
  EXPECT_EQ(link.CartID, 1);
  EXPECT_FALSE(link.CanDrop);
  EXPECT_EQ(link.SourceClockItemID, 0);
  EXPECT_EQ(link.TargetTimeSec, -1);
  EXPECT_EQ(run.Hour.InsertedCount, 2);
  EXPECT_EQ(LastLinkPlayTime(run.Rotation, 1), HOUR.AddSecs(2410));
  EXPECT_EQ(GetMapValue(run.Totals, QStringLiteral("ids")), 20);

  // A block that starts later in the hour counts its songs from there.
  EXPECT_EQ(Shape(ApplyLinks(LinkClock(AUTO_LINK_MODE_PER_HOUR, 2), Songs(3, 600), 1800).Entries),
            QStringLiteral("SLSLS"));
}

TEST(AutoLinks, PerSongsCountsSongsAndExistingJinglesReset)
{
  EXPECT_EQ(Shape(ApplyLinks(LinkClock(AUTO_LINK_MODE_PER_SONGS, 0, 3), Songs(7, 200)).Entries),
            QStringLiteral("SSSLSSSLS"));
  TBuildEntryArray withJingle = Songs(5, 200);
  AddCartEntry(withJingle, PoolJingle(2, 5), 0, false, -1);
  withJingle.move(withJingle.size() - 1, 2); // S S J S S S
  const TLinkRun run = ApplyLinks(LinkClock(AUTO_LINK_MODE_PER_SONGS, 0, 3), withJingle);
  EXPECT_EQ(Shape(run.Entries), QStringLiteral("SSJSSS"));
  EXPECT_EQ(LastLinkPlayTime(run.Rotation, 2), HOUR.AddSecs(400)); // registered where it plays
  EXPECT_EQ(run.Hour.SongsSinceLastLink, 3);
}

TEST(AutoLinks, NeverAfterTheLastEntryBeforeANonSongOrIntoAVoiceTrack)
{
  TBuildEntryArray entries = Songs(4, 200);
  AddMarkerEntry(entries, ITEM_TYPE_BREAK, QString(), QStringLiteral("Talk"), QString(), QString(), 60, 0, -1, true);
  entries.move(entries.size() - 1, 1); // S - S S S
  entries[3].VoiceTrackCartID = 77;     // a voice track leads into the fourth song
  EXPECT_EQ(Shape(ApplyLinks(LinkClock(AUTO_LINK_MODE_PER_SONGS, 0, 1), entries).Entries), QStringLiteral("S-SSLS"));

  // Switched off, or "per_hour" with a count of 0: nothing at all.
  TClockDef off = LinkClock(AUTO_LINK_MODE_PER_SONGS, 0, 1);
  off.AutoLinksEnabled = false;
  EXPECT_FALSE(ClockAutoLinksActive(off));
  EXPECT_EQ(Shape(ApplyLinks(off, Songs(3, 200)).Entries), QStringLiteral("SSS"));
  EXPECT_FALSE(ClockAutoLinksActive(LinkClock(AUTO_LINK_MODE_PER_HOUR, 0)));
  EXPECT_TRUE(ClockAutoLinksActive(LinkClock(QStringLiteral(" Per Songs "), 0, 1)));
}

TEST(AutoLinks, ABlockedJingleWaitsForTheNextGap)
{
  TClockDef clock = LinkClock(AUTO_LINK_MODE_PER_SONGS, 0, 1);
  clock.AutoLinkRepeatMinutes = 20;
  clock.AutoLinkCategory = QStringLiteral(" ids ");
  TLinkRun run;
  run.Entries = Songs(3, 600);
  RegisterLinkPlay(run.Rotation, 1, HOUR.AddSecs(-300));
  const TCartArray pool{PoolJingle(1, 10, QStringLiteral("IDs")), PoolJingle(2, 5, QStringLiteral("Other"))};
  ApplyAutoLinksToEntries(run.Entries, pool, clock, run.Rotation, run.Hour, HOUR, 0, run.Totals);
  // At 600 s the only matching jingle was heard 15 minutes before; at 1200 s it is free.
  EXPECT_EQ(Shape(run.Entries), QStringLiteral("SSLS"));
  EXPECT_EQ(LastLinkPlayTime(run.Rotation, 1), HOUR.AddSecs(1200));
}
