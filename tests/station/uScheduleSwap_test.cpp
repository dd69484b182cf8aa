// labels: unit asan
// The songs a block takes to be made exact, found by a search by length, are the songs a pass
// over the whole pool finds: blocks fitted both ways from the same state end the same, row
// for row, with the same history. The cases are drawn at random (with a fixed seed) from small
// pools whose songs share few lengths (so that the order among equal songs decides) and have
// ordinary, tight (0/0), wide or no stretch limits, some starting at a cue, from histories with songs heard long ago,
// within the hour and new in the hour, and from blocks a little short or long.

#include "ScheduleEngineTestSupport.h"
#include "uCartPool.h"
#include "uPoolSongs.h"
#include "uscheduleengine.h"

#include <gtest/gtest.h>
#include <random>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const TDateTime HOUR = TDateTime::FromParts(2024, 5, 7, 10);
const QString CATEGORIES[] = {QStringLiteral("Pop"), QStringLiteral("Rock"), QStringLiteral("Gold")};

struct TSwapCase {
  TScheduleBuildState Build;
  TClockHourState Hour;
  TBuildEntryArray Entries;
  int Target = 0;
};

TSwapCase DrawCase(std::mt19937 &ARandom)
{
  const auto below = [&](int AMax) { return int(ARandom() % std::uint32_t(AMax)); };
  TSwapCase c;
  const int songs = 20 + below(300);
  for (int id = 1; id <= songs; ++id) {
    TCartRow song = PoolSong(id, 150 + 10 * below(12), CATEGORIES[below(3)], QStringLiteral("Artist %1").arg(below(30)));
    switch (below(12)) {
    case 0:
      song.MaxStretchPct = 0;
      song.MaxShrinkPct = 0;
      break;
    case 1:
      song.AllowTimeStretch = false;
      break;
    case 2:
      song.MaxStretchPct = 10;
      song.MaxShrinkPct = 10;
      break;
    default:
      break;
    }
    if (below(3) == 0) {
      // Plays as long from a cue 2 s into a longer file. The player rounds the cue at each
      // rate, so its limits may allow a second less of stretch or shrink than those of a song
      // of the same length without a cue.
      song.IntroStartSec = below(2) ? 1.5 : 2.5;
      song.SourceDurationSec += 2;
      song.EndMode = QStringLiteral("play_full");
      EXPECT_EQ(CartPlayingLengthSec(song), song.DurationSec);
    }
    c.Build.Carts.append(song);
  }
  for (const QString &category : CATEGORIES)
    if (below(3) > 0)
      c.Hour.Goals.append({0, 0, category, 1 + below(3)});
  c.Hour.HourStart = HOUR;
  // Heard long ago (every song of a category that has run out of new ones), then within the
  // last hour, then in this hour.
  const int runOut = below(4);
  for (int id = 1; id <= songs; ++id)
    if (below(3) == 0 || (runOut < 3 && c.Build.Carts.at(id - 1).Category == CATEGORIES[runOut]))
      PushMusicHistory(c.Build.History, c.Build.Carts.at(id - 1));
  c.Hour.LastHourPushes = c.Build.History.Pushes;
  for (int id = 1; id <= songs; ++id)
    if (below(12) == 0)
      PushMusicHistory(c.Build.History, c.Build.Carts.at(id - 1));
  c.Build.PushesAtHourStart = c.Build.History.Pushes;
  TBuildEntryArray elsewhere;
  for (int n = below(4); n > 0; --n)
    PlaceCart(elsewhere, c.Build.Carts.at(below(songs)), 0, true, -1, c.Build, c.Hour);
  for (int n = 2 + below(5); n > 0; --n)
    PlaceCart(c.Entries, c.Build.Carts.at(below(songs)), 0, below(8) > 0, -1, c.Build, c.Hour);
  c.Target = int(TotalBuildDuration(c.Entries)) - 60 + below(121);
  return c;
}

QStringList Rows(const TBuildEntryArray &AEntries)
{
  QStringList rows;
  for (const TBuildEntry &e : AEntries)
    rows.append(QStringLiteral("%1 %2s of %3s rate %4 \"%5\"%6")
                    .arg(e.CartID)
                    .arg(e.DurationSec)
                    .arg(e.SourceDurationSec)
                    .arg(e.PlaybackRate, 0, 'g', 17)
                    .arg(e.Notes)
                    .arg(e.HeardLately ? QStringLiteral(" heard") : QString()));
  return rows;
}

} // namespace

TEST(BlockSwap, TheSearchTakesTheSongsOfAWalkOverThePool)
{
  std::mt19937 random(20240507);
  for (int n = 0; n < 1500; ++n) {
    const std::uint32_t state = random();
    std::mt19937 drawWalk(state);
    std::mt19937 drawSearch(state);
    TSwapCase walk = DrawCase(drawWalk);
    TSwapCase search = DrawCase(drawSearch);
    walk.Build.Lookup = plWalk;
    search.Build.Lookup = plIndexed;
    {
      TFixedSeedScheduleRandom pick(state);
      TScopedScheduleRandom scope(&pick);
      FinalizeFlexibleBlock(walk.Entries, walk.Target, walk.Build, walk.Hour);
    }
    {
      TFixedSeedScheduleRandom pick(state);
      TScopedScheduleRandom scope(&pick);
      FinalizeFlexibleBlock(search.Entries, search.Target, search.Build, search.Hour);
    }
    ASSERT_EQ(Rows(search.Entries), Rows(walk.Entries)) << "case " << n;
    ASSERT_EQ(search.Build.History.CartIDs, walk.Build.History.CartIDs) << "case " << n;
    ASSERT_EQ(search.Hour.CategoryTotals, walk.Hour.CategoryTotals) << "case " << n;
  }
}

// The search by length offers exactly the songs whose own limits let the block reach its
// length: a song that starts at a cue may shrink a second less than a song of the same length
// without one (the player rounds the cue at each rate), and neither hides the other.
TEST(BlockSwap, TheSearchOffersEachSongByItsOwnLimits)
{
  TCartRow cued = PoolSong(1, 160);
  cued.SourceDurationSec = 162;
  cued.IntroStartSec = 1.5;
  cued.EndMode = QStringLiteral("play_full");
  ASSERT_EQ(CartPlayingLengthSec(cued), 160);
  const TCartArray pool{cued, PoolSong(2, 160)};
  const TPoolSongs songs(pool);
  struct TCase {
    int Target;
    QList<int> Offered; // pool positions
  };
  // 152 s is 5 % short of 160 s; at that rate the cued song plays 153 s.
  for (const TCase &c : {TCase{152, {1}}, TCase{153, {0, 1}}, TCase{151, {}}}) {
    std::vector<TNearestFit> found;
    songs.NearestFits([](int) { return true; }, TStretchTotals(), c.Target, 5, [](const TPoolSong &) { return true; },
                      found);
    QList<int> offered;
    for (const TNearestFit &fit : found)
      offered.append(fit.Position);
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, c.Offered) << c.Target << " s";
  }
}
