// labels: db mariadb
// Advert rules, advertisers and presets on both engines: which carts are adverts, what a saved
// rule stores and reads back, the upsert, renames carried into the rules, deletion refused
// while in use.

#include "StationDbFixture.h"
#include "uAdvertGrid.h"
#include "uAdvertStore.h"
#include "uErrors.h"
#include "uStationSchema.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The normal form of a grid with nothing requested: 168 empty cells joined by 167 commas.
const QString EMPTY_GRID(167, QLatin1Char(','));

// Music 1-499 and adverts 500-599; carts are written straight into the table so that the
// stored item type is exactly what a case needs (also empty).
class AdvertStore : public TStationDbTest {
protected:
  // The base fixture may skip the engine, and setup stops there. The two ranges give carts without
  // an explicit type a default by cart id. The mixed-case 'Advert' makes range defaults go through
  // the same case-insensitive resolution as cart types.
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureSchedulerSchema();
    TDbConnection db = Open();
    db.Exec(QStringLiteral("INSERT INTO cart_ranges (name, start_id, end_id, default_item_type) VALUES "
                           "('Music', 1, 499, 'song'), ('Adverts', 500, 599, 'Advert')"));
    db.Commit();
  }

  // Writes the cart row directly, so item_type is stored exactly as given, including empty or
  // blank text.
  void AddCart(int AID, const QString &AItemType, const QString &ATitle = QString())
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("INSERT INTO carts (id, title, category, item_type) VALUES (:id, :title, 'Ads', :type)"),
            {{QStringLiteral(":id"), AID}, {QStringLiteral(":title"), ATitle}, {QStringLiteral(":type"), AItemType}});
    db.Commit();
  }

  // Opens its own connection per call, so it reads whatever the code under test has committed.
  int Count(const QString &ASQL, const TSqlParams &AParams = {})
  {
    TDbConnection db = Open();
    return QuerySingleInt(db, ASQL, AParams);
  }

  // One stored column of a rule, exactly as the database holds it.
  QString StoredText(int ACartID, const QString &AColumn)
  {
    TDbConnection db = Open();
    TDbQuery query(db);
    // The column name is spliced into the SQL text, because a bound parameter cannot name a
    // column. Only the tests' own literal names reach it.
    query.Exec(QStringLiteral("SELECT %1 FROM advert_rules WHERE cart_id = :id").arg(AColumn),
               {{QStringLiteral(":id"), ACartID}});
    // The marker tells a missing rule row apart from a stored empty column.
    return query.Next() ? query.AsString(0) : QStringLiteral("<no row>");
  }

  QStringList AdvertiserNames()
  {
    TAdvertiserArray advertisers;
    GetAdvertisers(advertisers);
    QStringList names;
    for (const TAdvertiserDef &advertiser : advertisers)
      names << advertiser.Name;
    return names;
  }

  // Starts from the defaults, so only the advertiser differs from a fresh rule.
  void SaveRuleFor(int ACartID, const QString &AAdvertiser)
  {
    TAdvertRuleDef rule;
    InitAdvertRuleDef(rule, ACartID);
    rule.Advertiser = AAdvertiser;
    SaveAdvertRule(rule);
  }

  // Returns the message of an ETarvoError, or empty text when the action succeeds. Any other
  // exception escapes to the test.
  QString ErrorOf(const std::function<void()> &AAction)
  {
    try {
      AAction();
    } catch (const ETarvoError &E) {
      return E.Message();
    }
    return QString();
  }
};

// Keeps the order GetAdvertRules returned, so comparisons check ordering too.
std::vector<int> CartIDs(const TAdvertRuleArray &ARules)
{
  std::vector<int> ids;
  for (const TAdvertRuleDef &rule : ARules)
    ids.push_back(rule.CartID);
  return ids;
}

} // namespace

TEST_P(AdvertStore, AnAdvertIsACartWhoseTypeResolvesToAdvert)
{
  AddCart(10, QString());                         // music range, no type: a song
  AddCart(500, QString(), QStringLiteral("Spot")); // advert range, no type: an advert
  AddCart(501, QStringLiteral("song"));           // the explicit type wins over the range
  AddCart(502, QStringLiteral(" ADVERT "));       // the explicit type, any case and blanks
  AddCart(503, QStringLiteral("   "));            // a blank type is no type
  AddCart(1000, QStringLiteral("advert"));        // outside every range
  AddCart(2000, QString());                       // outside every range, no type: a song
  SaveRuleFor(501, QStringLiteral("Acme"));       // a rule row does not make a song an advert
  TAdvertRuleDef removed;
  InitAdvertRuleDef(removed, 1000);
  removed.Removed = true;
  SaveAdvertRule(removed);

  TAdvertRuleArray rules;
  rules.append(TAdvertRuleDef()); // the list is emptied first
  GetAdvertRules(rules);
  // Listed by cart id. 500 is an advert by range, 502 by its explicit type, 503 falls back to the
  // range, and 1000 is an advert by its type alone. Song 501 is left out despite its rule row, and
  // the removed rule is still listed.
  EXPECT_EQ(CartIDs(rules), (std::vector<int>{500, 502, 503, 1000}));
  ASSERT_EQ(rules.size(), 4);
  EXPECT_TRUE(rules.last().Removed);

  // Cart 500 has no rule row, so the result combines cart fields with rule defaults, and the stale
  // advertiser must be cleared.
  TAdvertRuleDef rule;
  rule.Advertiser = QStringLiteral("left over");
  ASSERT_TRUE(TryGetAdvertRule(500, rule));
  EXPECT_EQ(rule.CartID, 500);
  EXPECT_EQ(rule.Title, QStringLiteral("Spot"));
  EXPECT_EQ(rule.Category, QStringLiteral("Ads"));
  EXPECT_EQ(rule.Advertiser, QString());
  EXPECT_EQ(rule.RequestedGrid, EMPTY_GRID);
  EXPECT_EQ(rule.PlayTargetPeriod, QStringLiteral("day"));
  EXPECT_EQ(rule.RepeatDelayMinutes, 15);
  EXPECT_EQ(rule.PositionInBreak, QStringLiteral("any"));
  EXPECT_TRUE(rule.RunStart.IsZero());
  EXPECT_FALSE(rule.Removed);

  // Songs, a missing cart, zero and negative ids all answer no. The id is still written back.
  for (int id : {501, 10, 2000, 9999, 0, -4}) {
    rule.Advertiser = QStringLiteral("left over");
    EXPECT_FALSE(TryGetAdvertRule(id, rule)) << id;
    EXPECT_EQ(rule.CartID, id);
    EXPECT_EQ(rule.Advertiser, QString()) << "the record is reset even when the answer is no";
  }
}

TEST_P(AdvertStore, ASavedRuleIsStoredNormalisedAndReadsBack)
{
  AddCart(500, QString());
  AddCart(501, QString());
  TAdvertRuleDef rule;
  InitAdvertRuleDef(rule, 500);
  rule.Advertiser = QStringLiteral("  Acme Motors ");
  rule.VariationGroup = QStringLiteral(" cars ");
  rule.CollisionTags = QStringLiteral(" auto,finance\t");
  rule.RequestedGrid = QStringLiteral("x; B ,150,0,abc,07");
  // Six band values; the negative one must be stored as 0.
  rule.BandPlays = {2, -1, 0, 5, 0, 99};
  rule.PlayTargetCount = -3;
  rule.PlayTargetPeriod = QStringLiteral("per week");
  rule.RepeatDelayMinutes = -5;
  rule.RunStart = TDateTime();
  rule.RunEnd = TDateTime::FromParts(2024, 12, 31, 23, 59, 59);
  rule.PositionInBreak = QStringLiteral("First in break");
  rule.TailCartID = 501;
  rule.AllowSameInBreak = true;
  // A copy kept to prove the save does not rewrite the caller's record.
  const TAdvertRuleDef sent = rule;
  SaveAdvertRule(rule);
  EXPECT_EQ(rule.RequestedGrid, sent.RequestedGrid) << "the caller's record keeps its own text";

  // Stored: trimmed texts, normal grid, no negatives, vocabulary words, dates as plain text.
  EXPECT_EQ(StoredText(500, QStringLiteral("advertiser")), QStringLiteral("Acme Motors"));
  EXPECT_EQ(StoredText(500, QStringLiteral("collision_tags")), QStringLiteral("auto,finance"));
  // From "x; B ,150,0,abc,07", x and B become 1, 150 clamps to 99, 0 and abc empty, and 07 becomes
  // 7. That is 5 commas plus 162 padding commas, 167 in all.
  EXPECT_EQ(StoredText(500, QStringLiteral("requested_grid")), QStringLiteral("1,1,99,,,7") + QString(162, ','));
  EXPECT_EQ(StoredText(500, QStringLiteral("band_b_plays")), QStringLiteral("0"));
  EXPECT_EQ(StoredText(500, QStringLiteral("play_target_count")), QStringLiteral("0"));
  EXPECT_EQ(StoredText(500, QStringLiteral("play_target_period")), QStringLiteral("week"));
  EXPECT_EQ(StoredText(500, QStringLiteral("repeat_delay_minutes")), QStringLiteral("0"));
  EXPECT_EQ(StoredText(500, QStringLiteral("run_start")), QString());
  // Dates are stored as "yyyy-MM-dd hh:mm:ss" text, and a zero date as empty text.
  EXPECT_EQ(StoredText(500, QStringLiteral("run_end")), QStringLiteral("2024-12-31 23:59:59"));
  EXPECT_EQ(StoredText(500, QStringLiteral("position_in_break")), QStringLiteral("first"));

  TAdvertRuleDef back;
  ASSERT_TRUE(TryGetAdvertRule(500, back));
  EXPECT_EQ(back.Advertiser, QStringLiteral("Acme Motors"));
  EXPECT_EQ(back.VariationGroup, QStringLiteral("cars"));
  // The read-back grid equals the normalisation of what was sent, not the sent text.
  EXPECT_EQ(back.RequestedGrid, NormalizeAdvertRequestedGridText(sent.RequestedGrid));
  EXPECT_EQ(back.BandPlays, (TAdvertBandPlays{2, 0, 0, 5, 0, 99}));
  EXPECT_EQ(back.PlayTargetPeriod, QStringLiteral("week"));
  EXPECT_EQ(back.RepeatDelayMinutes, 0);
  EXPECT_TRUE(back.RunStart.IsZero());
  EXPECT_EQ(back.RunEnd, sent.RunEnd);
  EXPECT_EQ(back.PositionInBreak, QStringLiteral("first"));
  EXPECT_EQ(back.TailCartID, 501);
  EXPECT_TRUE(back.AllowSameInBreak);
  EXPECT_FALSE(back.Removed);
}

// The second save replaces the whole row rather than merging. Fields left at their defaults, such
// as the grid, run start, position and allow flag, lose the first save's values.
TEST_P(AdvertStore, ASecondSaveReplacesTheRule)
{
  AddCart(500, QString());
  TAdvertRuleDef rule;
  InitAdvertRuleDef(rule, 500);
  rule.Advertiser = QStringLiteral("First");
  rule.RequestedGrid = QStringLiteral("3");
  rule.BandPlays = {1, 1, 1, 1, 1, 1};
  rule.RunStart = TDateTime::FromParts(2024, 1, 1);
  rule.PositionInBreak = QStringLiteral("last");
  rule.AllowSameInBreak = true;
  SaveAdvertRule(rule);

  TAdvertRuleDef second;
  InitAdvertRuleDef(second, 500);
  second.Advertiser = QStringLiteral("Second");
  second.BandPlays[5] = 4;
  second.RepeatDelayMinutes = 30;
  second.Removed = true;
  SaveAdvertRule(second);

  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM advert_rules")), 1);
  TAdvertRuleDef back;
  ASSERT_TRUE(TryGetAdvertRule(500, back));
  EXPECT_EQ(back.Advertiser, QStringLiteral("Second"));
  EXPECT_EQ(back.RequestedGrid, EMPTY_GRID);
  EXPECT_EQ(back.BandPlays, (TAdvertBandPlays{0, 0, 0, 0, 0, 4}));
  EXPECT_EQ(back.RepeatDelayMinutes, 30);
  EXPECT_TRUE(back.RunStart.IsZero());
  EXPECT_EQ(back.PositionInBreak, QStringLiteral("any"));
  EXPECT_FALSE(back.AllowSameInBreak);
  EXPECT_TRUE(back.Removed);
}

// Rows written behind the code's back must be cleaned on reading. ' 5;;abc;Yes' becomes 5, empty,
// empty, 1 (3 + 164 = 167 commas). Negatives become 0, and unknown words fall back to day and any.
// 'soon' and the impossible 30 February read as zero dates, while any nonzero flag such as 2 or -1
// reads as true.
TEST_P(AdvertStore, BadStoredValuesAreNormalisedOnTheWayIn)
{
  AddCart(500, QString());
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral(
        "INSERT INTO advert_rules (cart_id, requested_grid, band_a_plays, band_f_plays, play_target_count, "
        "play_target_period, repeat_delay_minutes, run_start, run_end, position_in_break, tail_cart_id, "
        "allow_same_in_break, removed) VALUES (500, ' 5;;abc;Yes', -2, 7, -1, 'fortnight', -30, 'soon', "
        "'2024-02-30 10:00:00', 'middle', -9, 2, -1)"));
    db.Commit();
  }
  TAdvertRuleDef rule;
  ASSERT_TRUE(TryGetAdvertRule(500, rule));
  EXPECT_EQ(rule.RequestedGrid, QStringLiteral("5,,,1") + QString(164, ','));
  EXPECT_EQ(rule.BandPlays, (TAdvertBandPlays{0, 0, 0, 0, 0, 7}));
  EXPECT_EQ(rule.PlayTargetCount, 0);
  EXPECT_EQ(rule.PlayTargetPeriod, QStringLiteral("day"));
  EXPECT_EQ(rule.RepeatDelayMinutes, 0);
  EXPECT_TRUE(rule.RunStart.IsZero());
  EXPECT_TRUE(rule.RunEnd.IsZero());
  EXPECT_EQ(rule.PositionInBreak, QStringLiteral("any"));
  EXPECT_EQ(rule.TailCartID, 0);
  EXPECT_TRUE(rule.AllowSameInBreak);
  EXPECT_TRUE(rule.Removed);

  TAdvertRuleDef untouched;
  // With no query, the record keeps its constructed defaults, including the empty normal grid.
  AssignAdvertRuleFromQuery(untouched, nullptr); // no query: nothing happens
  EXPECT_EQ(untouched.RequestedGrid, EMPTY_GRID);
}

TEST_P(AdvertStore, ARuleNeedsAnExistingCart)
{
  TAdvertRuleDef rule;
  InitAdvertRuleDef(rule, 0);
  // Cart id 0 is refused with a user message before anything is written.
  EXPECT_EQ(ErrorOf([&] { SaveAdvertRule(rule); }),
            QStringLiteral("Select an advert cart before saving advert rules."));
  InitAdvertRuleDef(rule, 777); // no such cart: the reference to carts refuses it
  // A missing cart is refused by the database reference instead, as EDatabaseError, and no rule
  // row remains.
  EXPECT_THROW(SaveAdvertRule(rule), EDatabaseError);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM advert_rules")), 0);
}

TEST_P(AdvertStore, AdvertiserRenamesReachTheRules)
{
  for (int id : {500, 501, 502})
    AddCart(id, QString());
  SaveRuleFor(500, QStringLiteral("Acme"));
  SaveRuleFor(501, QStringLiteral("Acme"));
  SaveRuleFor(502, QStringLiteral("Bolt"));

  // The name and notes are trimmed on save, and a new ID is written back into the record.
  TAdvertiserDef zed{0, QStringLiteral("  Zed Foods "), QStringLiteral(" notes ")};
  SaveAdvertiser(zed);
  EXPECT_EQ(zed.Name, QStringLiteral("Zed Foods"));
  EXPECT_GT(zed.ID, 0);
  // The schema pass gave every name used by a rule its advertiser row.
  EXPECT_EQ(AdvertiserNames(), (QStringList{"Acme", "Bolt", "Zed Foods"}));
  // Advertisers are listed in name order, so index 0 is Acme and index 2 is Zed Foods.
  TAdvertiserArray advertisers;
  GetAdvertisers(advertisers);
  TAdvertiserDef acme = advertisers.at(0);
  EXPECT_EQ(advertisers.at(2).Notes, QStringLiteral("notes"));

  // Renaming rewrites the advertiser text of every rule that used the old name (500 and 501).
  // Bolt's rule on 502 is untouched.
  acme.Name = QStringLiteral("Acme Group");
  SaveAdvertiser(acme);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM advert_rules WHERE advertiser = 'Acme Group'")), 2);
  EXPECT_EQ(StoredText(502, QStringLiteral("advertiser")), QStringLiteral("Bolt"));

  // Only the letter case changes: the rules follow, and no second advertiser comes back.
  acme.Name = QStringLiteral("ACME GROUP");
  // A change of letter case alone is still a rename. It must not be refused as a clash with the
  // advertiser's own old name.
  SaveAdvertiser(acme);
  EXPECT_EQ(StoredText(500, QStringLiteral("advertiser")), QStringLiteral("ACME GROUP"));
  EXPECT_EQ(StoredText(501, QStringLiteral("advertiser")), QStringLiteral("ACME GROUP"));
  EXPECT_EQ(AdvertiserNames(), (QStringList{"ACME GROUP", "Bolt", "Zed Foods"}));

  // A clash with another advertiser's name is refused with a sentence and changes nothing.
  acme.Name = QStringLiteral("Bolt");
  EXPECT_EQ(ErrorOf([&] { SaveAdvertiser(acme); }), QStringLiteral("An advertiser named \"Bolt\" already exists."));
  TAdvertiserDef second{0, QStringLiteral("Bolt"), QString()};
  // The name check also covers new advertisers (ID 0), with the same message.
  EXPECT_EQ(ErrorOf([&] { SaveAdvertiser(second); }), QStringLiteral("An advertiser named \"Bolt\" already exists."));
  EXPECT_EQ(StoredText(500, QStringLiteral("advertiser")), QStringLiteral("ACME GROUP"));
  EXPECT_EQ(AdvertiserNames(), (QStringList{"ACME GROUP", "Bolt", "Zed Foods"}));

  TAdvertiserDef blank{acme.ID, QStringLiteral(" \t"), QString()};
  // A name that trims to nothing is refused before any clash check matters.
  EXPECT_EQ(ErrorOf([&] { SaveAdvertiser(blank); }), QStringLiteral("Enter an advertiser name."));
}

TEST_P(AdvertStore, AnAdvertiserInUseCannotBeDeleted)
{
  AddCart(500, QString());
  SaveRuleFor(500, QStringLiteral("Acme"));
  TAdvertiserArray advertisers;
  GetAdvertisers(advertisers);
  ASSERT_EQ(advertisers.size(), 1);
  const int acmeID = advertisers.at(0).ID;

  // Deletion is refused while any rule names the advertiser, and the row stays.
  EXPECT_EQ(ErrorOf([&] { DeleteAdvertiser(acmeID); }),
            QStringLiteral("This advertiser is used by advert carts. Change those adverts before deleting it."));
  EXPECT_EQ(AdvertiserNames(), QStringList{"Acme"});

  // Id 0 and an id with no row are silent no-ops.
  DeleteAdvertiser(0);
  DeleteAdvertiser(acmeID + 100); // no such row: nothing happens
  // Clearing the rule's advertiser frees the name, so the delete succeeds.
  SaveRuleFor(500, QString());
  DeleteAdvertiser(acmeID);
  EXPECT_EQ(AdvertiserNames(), QStringList());
}

TEST_P(AdvertStore, Presets)
{
  // The preset's name is trimmed, its grid normalised, and its negative band play stored as 0.
  TAdvertPresetDef breakfast{0, QStringLiteral(" Breakfast "), QStringLiteral("x,2;0"), {1, -4, 0, 0, 0, 2}};
  SaveAdvertPreset(breakfast);
  EXPECT_EQ(breakfast.Name, QStringLiteral("Breakfast"));
  EXPECT_GT(breakfast.ID, 0);
  TAdvertPresetDef afternoon{0, QStringLiteral("Afternoon"), QString(), {}};
  SaveAdvertPreset(afternoon);

  breakfast.RequestedGrid = QStringLiteral(",,5");
  // A nonzero ID updates the existing row instead of adding one.
  SaveAdvertPreset(breakfast); // update in place
  TAdvertPresetArray presets;
  GetAdvertPresets(presets);
  ASSERT_EQ(presets.size(), 2);
  // Presets are listed by name: Afternoon before Breakfast.
  EXPECT_EQ(presets.at(0).Name, QStringLiteral("Afternoon"));
  EXPECT_EQ(presets.at(0).RequestedGrid, EMPTY_GRID);
  EXPECT_EQ(presets.at(1).ID, breakfast.ID);
  // ",,5" already has two commas; 165 more pad it to 168 cells.
  EXPECT_EQ(presets.at(1).RequestedGrid, QStringLiteral(",,5") + QString(165, ','));
  EXPECT_EQ(presets.at(1).BandPlays, (TAdvertBandPlays{1, 0, 0, 0, 0, 2}));

  TAdvertPresetDef clash{0, QStringLiteral("Afternoon"), QString(), {}};
  // Duplicate preset names are refused with the name quoted.
  EXPECT_EQ(ErrorOf([&] { SaveAdvertPreset(clash); }), QStringLiteral("A preset named \"Afternoon\" already exists."));
  TAdvertPresetDef blank{0, QStringLiteral("  "), QString(), {}};
  EXPECT_EQ(ErrorOf([&] { SaveAdvertPreset(blank); }), QStringLiteral("Preset name cannot be blank."));

  DeleteAdvertPreset(afternoon.ID);
  // Deleting id 0 changes nothing; only Afternoon's row goes.
  DeleteAdvertPreset(0);
  GetAdvertPresets(presets);
  ASSERT_EQ(presets.size(), 1);
  EXPECT_EQ(presets.at(0).Name, QStringLiteral("Breakfast"));
}

// Instantiates the TEST_P cases of this fixture for the suite's database parameters; without it
// none of them run.
TARVO_DB_TEST_SUITE(AdvertStore);
