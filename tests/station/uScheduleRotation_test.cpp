// labels: unit asan
// Rotation of the log build without a database: goal categories, the length-fit score, the
// near-best random pick and its relaxation steps, the song history and the jingle rotation.

#include "ScheduleEngineTestSupport.h"
#include "uScheduleRotation.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

TClockGoal Goal(const QString &ACategory, int AWeight)
{
  TClockGoal goal;
  goal.Category = ACategory;
  goal.Weight = AWeight;
  return goal;
}

const TDateTime HOUR = TDateTime::FromParts(2024, 5, 7, 10);

} // namespace

TEST(GoalCategory, FollowsTheGoalMostBehindItsShareOfTheHour)
{
  const TCartArray pool{PoolSong(1, 200, QStringLiteral("Pop")), PoolSong(2, 200, QStringLiteral("Rock"))};
  TCategoryTotals totals;
  const TClockGoalArray popRock{Goal(QStringLiteral("Pop"), 2), Goal(QStringLiteral("Rock"), 1)};
  EXPECT_EQ(ChooseGoalCategory(popRock, totals, pool), QStringLiteral("Pop")); // 2400 s against 1200 s
  AddMapValue(totals, QStringLiteral(" POP "), 2400);
  EXPECT_EQ(GetMapValue(totals, QStringLiteral("pop")), 2400);
  EXPECT_EQ(ChooseGoalCategory(popRock, totals, pool), QStringLiteral("Rock"));

  // Jazz has no songs: never chosen, yet its weight shares out the hour (Pop 1350 s, Rock
  // 450 s, so Rock is further behind than Pop's 350 s).
  TCategoryTotals popPlayed;
  AddMapValue(popPlayed, QStringLiteral("Pop"), 1000);
  const TClockGoalArray withJazz{Goal(QStringLiteral("Jazz"), 4), Goal(QStringLiteral("Pop"), 3),
                                 Goal(QStringLiteral("Rock"), 1)};
  EXPECT_EQ(ChooseGoalCategory(withJazz, popPlayed, pool), QStringLiteral("Rock"));

  // Equal shortfalls go to the earlier goal; no weighted goal gives no category.
  EXPECT_EQ(ChooseGoalCategory({Goal(QStringLiteral(" Rock "), 1), Goal(QStringLiteral("Pop"), 1)}, {}, pool),
            QStringLiteral("Rock"));
  EXPECT_EQ(ChooseGoalCategory({Goal(QStringLiteral("  "), 5)}, {}, pool), QString());
}

TEST(CandidateScore, LengthFitOverrunUnderrunAndArtistSeparation)
{
  THistoryState history;
  struct {
    int length;
    int desired;
    int remaining;
    int score;
  } const cases[] = {
      {200, 240, 300, 40},  {320, 240, 300, 200}, {50, 240, 300, 315},
      {200, 0, 300, 100},   {200, 0, 0, 0},       {200, 240, 0, 40},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ScoreCartCandidate(PoolSong(1, c.length), c.desired, c.remaining, history, true, false), c.score)
        << c.length << " " << c.desired << " " << c.remaining;

  PushHistory(history, 99, QStringLiteral("The Band"));
  const TCartRow song = PoolSong(1, 200, QString(), QStringLiteral(" the band "));
  EXPECT_EQ(ScoreCartCandidate(song, 240, 300, history, true, false), 25040);
  EXPECT_EQ(ScoreCartCandidate(song, 240, 300, history, true, true), 40);
  EXPECT_EQ(ScoreCartCandidate(song, 240, 300, history, false, false), 40);
}

TEST(CandidatePick, NearBestWithinTheWindowShareTheDraw)
{
  // Desired 240 s, no time limit: the scores are 40, 220 and 221.
  const TCartArray pool{PoolSong(1, 200), PoolSong(2, 20), PoolSong(3, 461)};
  THistoryState history;
  {
    TWatchingRandom last(true);
    TScopedScheduleRandom scope(&last);
    EXPECT_EQ(PickCartIndex(pool, QString(), 240, 0, history, false), 1);
    EXPECT_EQ(last.Offered, QList<int>{2});
  }
  TFixedSeedScheduleRandom seeded(7);
  TScopedScheduleRandom scope(&seeded);
  QSet<int> seen;
  for (int i = 0; i < 200; ++i)
    seen.insert(PickCartIndex(pool, QString(), 240, 0, history, false));
  EXPECT_EQ(seen, (QSet<int>{0, 1}));
}

TEST(CandidatePick, FilterFitAndRelaxationOrder)
{
  TWatchingRandom first;
  TScopedScheduleRandom scope(&first);
  const TCartArray pool{PoolSong(1, 200, QStringLiteral("Pop")),  PoolSong(2, 210, QStringLiteral(" pop ")),
                        PoolSong(3, 200, QStringLiteral("Rock")), PoolJingle(4, 10, QStringLiteral("Pop")),
                        PoolSong(5, 400, QStringLiteral("Pop"))};
  THistoryState history;

  // A recent song is skipped while another song of the category qualifies.
  PushHistory(history, 1, QString());
  EXPECT_EQ(PickCartIndex(pool, QStringLiteral("pop"), 240, 300, history, true), 1);
  // With every fitting song of the category recent, the song of the category not heard lately
  // comes first although it runs past the 300 s left; only then a recent one of the category,
  // the one heard longest ago, and all before a song of another category.
  PushHistory(history, 2, QString());
  EXPECT_EQ(PickCartIndex(pool, QStringLiteral("Pop"), 240, 300, history, true), 4);
  EXPECT_EQ(PickCartIndex(pool, QStringLiteral("Pop"), 240, 300, history, false), 4);
  PushHistory(history, 5, QString());
  EXPECT_EQ(PickCartIndex(pool, QStringLiteral("Pop"), 240, 300, history, true), 0);
  // A category without songs falls back to any song, fresh ones first.
  EXPECT_EQ(PickCartIndex(pool, QStringLiteral("Jazz"), 240, 300, history, true), 2);
  // Other types: no separation, and the draw happens only when something qualifies.
  first.Offered.clear();
  EXPECT_EQ(PickCartIndexForItemType(pool, QStringLiteral("Jingle"), QString(), 10, 0, history, false), 3);
  EXPECT_EQ(PickCartIndexForItemType(pool, QStringLiteral("news"), QString(), 10, 0, history, false), -1);
  EXPECT_EQ(first.Offered, QList<int>{1});
}

TEST(CandidatePick, TypeFilterAndShortestLengths)
{
  const TCartRow song = PoolSong(1, 200, QStringLiteral(" Pop "));
  const TCartRow jingle = PoolJingle(2, 8, QStringLiteral("Pop"));
  struct {
    const TCartRow *cart;
    const char *type;
    const char *category;
    bool matches;
  } const cases[] = {
      {&song, "category", "", true},    {&jingle, "category", "", false}, {&song, "song", "pop", true},
      {&song, "song", "Rock", false},   {&jingle, "media", "", true},    {&song, "cart", " POP ", true},
      {&jingle, " JINGLE ", "", true},  {&song, "jingle", "", false},    {&jingle, "link", "", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CartMatchesRequestedItemType(*c.cart, QLatin1String(c.type), QLatin1String(c.category)), c.matches)
        << c.type << " / " << c.category << " on cart " << c.cart->ID;

  EXPECT_TRUE(HasCartsForCategory(TCartArray{song, jingle}, QStringLiteral("POP")));
  EXPECT_FALSE(HasCartsForCategory(TCartArray{jingle}, QString()));
  EXPECT_EQ(GetShortestCartDuration(TCartArray{jingle, song, PoolSong(3, 150)}), 150);
  EXPECT_EQ(GetShortestCartDuration(TCartArray{jingle}), 0);
  EXPECT_EQ(GetShortestCartDurationForItemType(TCartArray{song, jingle}, QStringLiteral("media")), 8);
}

TEST(SongHistory, KeepsTheNewestWithinItsLimits)
{
  THistoryState history;
  for (int id = 1; id <= MAX_RECENT_SONG_HISTORY + 1; ++id)
    PushHistory(history, id, QStringLiteral("Artist %1").arg(id));
  EXPECT_EQ(history.CartIDs.size(), MAX_RECENT_SONG_HISTORY);
  EXPECT_FALSE(IsRecentCart(history, 1));
  EXPECT_TRUE(IsRecentCart(history, 2));
  EXPECT_EQ(history.Artists.size(), MAX_RECENT_ARTIST_HISTORY);
  EXPECT_TRUE(IsRecentArtist(history, QStringLiteral(" artist 10001")));
  EXPECT_FALSE(IsRecentArtist(history, QStringLiteral("Artist 9989")));

  // A number that occurs twice stays recent until both are gone; blanks and 0 add nothing.
  THistoryState twice;
  PushHistory(twice, 5, QString());
  PushHistory(twice, 5, QStringLiteral("   "));
  PushHistory(twice, 0, QString());
  EXPECT_EQ(twice.CartIDs, (QList<int>{5, 5}));
  EXPECT_TRUE(twice.Artists.isEmpty());
  EXPECT_FALSE(IsRecentArtist(twice, QString()));
  for (int id = 100; id < 100 + MAX_RECENT_SONG_HISTORY - 1; ++id)
    PushHistory(twice, id, QString());
  EXPECT_TRUE(IsRecentCart(twice, 5));
  PushHistory(twice, 1, QString());
  EXPECT_FALSE(IsRecentCart(twice, 5));

  THistoryState music;
  PushMusicHistory(music, PoolJingle(7, 10));
  PushMusicHistory(music, PoolSong(8, 200, QString(), QStringLiteral("X")));
  EXPECT_EQ(music.CartIDs, QList<int>{8});
}

// A song planned and then left out must not keep its artist apart from the rest of the hour;
// the same artist brought by a song that stays is still recent.
TEST(SongHistory, ASongTakenBackTakesItsArtistWithIt)
{
  THistoryState history;
  PushHistory(history, 1, QStringLiteral("Anna"));
  PushHistory(history, 2, QStringLiteral("Anna"));
  PushHistory(history, 3, QStringLiteral("Bo"));
  ForgetLatestPush(history, 3);
  EXPECT_FALSE(IsRecentArtist(history, QStringLiteral("Bo")));
  EXPECT_EQ(ScoreCartCandidate(PoolSong(9, 200, QString(), QStringLiteral("Bo")), 240, 300, history, true, false), 40);
  ForgetLatestPush(history, 2);
  EXPECT_TRUE(IsRecentArtist(history, QStringLiteral("Anna"))) << "song 1 still brings Anna";
  ForgetLatestPush(history, 1);
  EXPECT_FALSE(IsRecentArtist(history, QStringLiteral("Anna")));

  // An artist that has aged out of its list is not taken back a second time: the newer
  // artists stay.
  THistoryState full;
  PushHistory(full, 1, QStringLiteral("Old"));
  for (int id = 2; id <= MAX_RECENT_ARTIST_HISTORY + 1; ++id)
    PushHistory(full, id, QStringLiteral("Artist %1").arg(id));
  ForgetLatestPush(full, 1);
  EXPECT_FALSE(IsRecentCart(full, 1));
  EXPECT_EQ(full.Artists.size(), MAX_RECENT_ARTIST_HISTORY);
  EXPECT_TRUE(IsRecentArtist(full, QStringLiteral("Artist 2")));
}

TEST(LinkRotation, RepeatBlockAndJinglePreference)
{
  TLinkRotationState state;
  RegisterLinkPlay(state, 1, HOUR.AddSecs(-600));
  RegisterLinkPlay(state, 1, HOUR.AddSecs(-1200)); // an older play does not move it back
  RegisterLinkPlay(state, 0, HOUR);
  RegisterLinkPlay(state, 2, TDateTime());
  ASSERT_EQ(state.Plays.size(), 1);
  EXPECT_EQ(LastLinkPlayTime(state, 1), HOUR.AddSecs(-600));
  EXPECT_EQ(LastLinkPlayTime(state, 3), TDateTime());

  EXPECT_TRUE(LinkRepeatBlocked(state, 1, HOUR, 20));                 // 10 minutes ago
  EXPECT_FALSE(LinkRepeatBlocked(state, 1, HOUR.AddSecs(900), 20));   // 25 minutes ago
  EXPECT_TRUE(LinkRepeatBlocked(state, 1, HOUR.AddSecs(-1700), 20));  // 18 minutes later
  EXPECT_FALSE(LinkRepeatBlocked(state, 1, HOUR, 0));

  // Never heard beats heard, the shorter first; among heard ones the one heard longest ago.
  const TCartArray pool{PoolSong(10, 5), PoolJingle(1, 3), PoolJingle(11, 9), PoolJingle(12, 7)};
  EXPECT_EQ(TryPickAutoLinkCartIndex(pool, QString(), state, HOUR.AddSecs(900), 20), 3);
  TLinkRotationState allHeard;
  RegisterLinkPlay(allHeard, 1, HOUR.AddSecs(-3000));
  RegisterLinkPlay(allHeard, 11, HOUR.AddSecs(-3600));
  RegisterLinkPlay(allHeard, 12, HOUR.AddSecs(-60));
  EXPECT_EQ(TryPickAutoLinkCartIndex(pool, QString(), allHeard, HOUR, 20), 2);
  EXPECT_EQ(TryPickAutoLinkCartIndex(pool, QString(), allHeard, HOUR, 70), -1);
}

TEST(LinkRotation, JingleHint)
{
  TCartRow jingle = PoolJingle(1, 5, QStringLiteral(" Station IDs "));
  jingle.RangeID = 12;
  jingle.RangeName = QStringLiteral("Jingles");
  struct {
    const char *hint;
    bool matches;
  } const cases[] = {{"", true},       {"  ", true},     {"12", true},         {" 12 ", true},   {"012", false},
                     {"13", false},    {"JINGLES", true}, {"station ids", true}, {"Sweepers", false}};
  for (const auto &c : cases)
    EXPECT_EQ(CartMatchesAutoJingleHint(jingle, QLatin1String(c.hint)), c.matches) << c.hint;
  jingle.RangeID = 0;
  jingle.RangeName.clear();
  EXPECT_FALSE(CartMatchesAutoJingleHint(jingle, QStringLiteral("0")));
}

// When every song of the category was heard lately, the pick takes the one heard longest ago,
// whatever its length, and never a song of the last few while an older one is there.
TEST(CandidatePick, ARecentPickTakesTheSongHeardLongestAgo)
{
  TWatchingRandom last(true);
  TScopedScheduleRandom scope(&last);
  const TCartArray pool{PoolSong(1, 200, QStringLiteral("Pop")), PoolSong(2, 240, QStringLiteral("Pop")),
                        PoolSong(3, 500, QStringLiteral("Pop")), PoolSong(4, 240, QStringLiteral("Rock"))};
  THistoryState history;
  for (const int id : {3, 2, 1})
    PushHistory(history, id, QString());
  EXPECT_EQ(PickCartIndex(pool, QStringLiteral("Pop"), 240, 0, history, false), 2);
  EXPECT_TRUE(last.Offered.isEmpty()) << "no draw among songs of different age";
  // Heard again, song 3 is the latest; song 2 is now the oldest.
  PushHistory(history, 3, QString());
  EXPECT_EQ(PickCartIndex(pool, QStringLiteral("Pop"), 240, 0, history, false), 1);
  // A song planned and then left out counts as it did before: song 3 is the oldest again.
  ForgetLatestPush(history, 3);
  EXPECT_EQ(LastHeardOrder(history, 3), 1);
  EXPECT_EQ(PickCartIndex(pool, QStringLiteral("Pop"), 240, 0, history, false), 2);
  ForgetLatestPush(history, 3);
  EXPECT_FALSE(IsRecentCart(history, 3));
  EXPECT_EQ(LastHeardOrder(history, 3), -1);
}
