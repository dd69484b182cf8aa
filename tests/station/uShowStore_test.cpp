// labels: db mariadb asan
// Shows and the weekly grid on both engines. After every change of the grid each hour of the
// week must be covered by exactly one slot, and each hour nothing else holds by a one-hour
// Automation slot with the default clock.

#include "ScheduleStoreTestSupport.h"
#include "uClockStore.h"
#include "uShowStore.h"
#include "uStationSchema.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Tests shows and the weekly grid by driving store calls through a fixture that checks the whole
// grid after every slot change. SetUp saves a Breakfast clock, a Mornings show that defaults to it
// and a Drive show with no default clock. Save, Resave and Delete each call the store and then
// re-read show_slots, so every step of a case is checked for hours covered zero or two times and
// for Automation slots that are not one hour of the default clock. WeekText prints the slots other
// than Automation as text, so each case can compare the grid it expects in one string. The tests
// run one after another on one database within each test, so SlotSavesKeepEveryHourCoveredOnce
// clears its slots before the next case.
class ShowStore : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    // A skipped engine or a failed base SetUp leaves no database to save into, so the clock and
    // shows are not made.
    if (IsSkipped() || HasFatalFailure())
      return;
    TClockDef clock;
    clock.Name = QStringLiteral("Breakfast");
    SaveClock(clock);
    // SaveClock writes the new key back into clock; the shows and slots below refer to it by that
    // key.
    FBreakfastClock = clock.ID;
    FMornings = NewShow(QStringLiteral("Mornings"), FBreakfastClock);
    FDrive = NewShow(QStringLiteral("Drive"), 0);
  }

  // Relies on SaveShow writing the new key back into the show, which is then the only thing
  // returned.
  static int NewShow(const QString &AName, int ADefaultClockID)
  {
    TShowDef show;
    show.Name = AName;
    show.DefaultClockID = ADefaultClockID;
    SaveShow(show);
    return show.ID;
  }

  // Saves a slot and checks the week at once.
  TShowSlot Save(int AShowID, int ADay, int AStart, int ADuration, int AClockID = 0)
  {
    TShowSlot slot;
    slot.ShowID = AShowID;
    slot.ClockID = AClockID;
    slot.DayOfWeek = ADay;
    slot.StartHour = AStart;
    slot.DurationHours = ADuration;
    // SaveShowSlot writes back the key and the show and clock names, so the returned copy carries
    // them for the caller.
    SaveShowSlot(slot);
    ExpectWeekCoveredOnce();
    return slot;
  }

  // Takes the slot by reference because an edit is stored as a new row: the caller's ID is
  // replaced by the new key, which a later Delete needs.
  void Resave(TShowSlot &ASlot)
  {
    SaveShowSlot(ASlot);
    ExpectWeekCoveredOnce();
  }

  void Delete(int ASlotID)
  {
    DeleteShowSlot(ASlotID);
    ExpectWeekCoveredOnce();
  }

  // Read straight from the table, so no slot hides behind a join.
  void ExpectWeekCoveredOnce()
  {
    TDbConnection db = Open();
    const int automationID = GetAutomationShowID(db);
    const int defaultClockID = GetDefaultClockID(db);
    // Rows are indexed by day 1 to 7 directly, so row 0 stays unused.
    int cover[8][24] = {};
    QStringList faults;
    TDbQuery query(db);
    query.Exec(QStringLiteral("SELECT id, show_id, COALESCE(clock_id, 0), day_of_week, start_hour, duration_hours "
                              "FROM show_slots"));
    while (query.Next()) {
      const int day = query.AsInt(3), start = query.AsInt(4), duration = query.AsInt(5);
      // A slot out of range is reported and skipped before it indexes cover; for example start 22
      // with 3 hours reaches hour 25, past the 24 columns.
      if (day < 1 || day > 7 || start < 0 || duration < 1 || start + duration > 24) {
        faults.append(QStringLiteral("slot %1 out of range").arg(query.AsInt(0)));
        continue;
      }
      // Any Automation slot must be one hour long and name the default clock; a slot that breaks
      // this still counts toward cover.
      if (query.AsInt(1) == automationID && (duration != 1 || query.AsInt(2) != defaultClockID))
        faults.append(QStringLiteral("Automation slot %1 not one hour of the default clock").arg(query.AsInt(0)));
      for (int hour = start; hour < start + duration; ++hour)
        ++cover[day][hour];
    }
    // A count of 0 is a gap and 2 or more an overlap; both are faults.
    for (int day = 1; day <= 7; ++day)
      for (int hour = 0; hour < 24; ++hour)
        if (cover[day][hour] != 1)
          faults.append(QStringLiteral("day %1 hour %2 covered %3 times").arg(day).arg(hour).arg(cover[day][hour]));
    // Comparing the joined faults with an empty string prints every fault of the week in one
    // failure message.
    EXPECT_EQ(faults.join(QStringLiteral("; ")), QString());
  }

  // The slots of the week other than Automation: "day start+hours show/clock", in order.
  static QString WeekText()
  {
    TShowSlotArray slots;
    GetShowSlots(slots);
    QStringList parts;
    for (const TShowSlot &slot : slots)
      if (slot.ShowName != AUTOMATION_SHOW_NAME)
        parts.append(QStringLiteral("%1 %2+%3 %4/%5")
                         .arg(slot.DayOfWeek)
                         .arg(slot.StartHour, 2, 10, QLatin1Char('0'))
                         .arg(slot.DurationHours)
                         .arg(slot.ShowName, slot.ClockName));
    return parts.join(QStringLiteral("; "));
  }

  int FBreakfastClock = 0;
  int FMornings = 0;
  int FDrive = 0;
};

TEST_P(ShowStore, SlotSavesKeepEveryHourCoveredOnce)
{
  // A fresh station must already be covered, one Automation hour at a time.
  ExpectWeekCoveredOnce();
  const int breakfast = FBreakfastClock, mornings = FMornings, drive = FDrive;
  const struct {
    const char *Name;
    std::function<void()> Steps;
    const char *Expected;
  } cases[] = {
      {"a slot cut in two by a shorter one, each piece keeping its clock",
       [&] {
         Save(mornings, 1, 8, 6, breakfast);
         // Drive at 10 to 13 cuts Mornings 08 to 14 into 08 to 10 and 13 to 14, and both pieces
         // keep Breakfast.
         Save(drive, 1, 10, 3);
       },
       "1 08+2 Mornings/Breakfast; 1 10+3 Drive/; 1 13+1 Mornings/Breakfast"},
      {"a slot up to midnight", [&] { Save(drive, 7, 22, 2); }, "7 22+2 Drive/"},
      {"a long slot swallowing shorter ones",
       [&] {
         Save(mornings, 3, 8, 2);
         Save(mornings, 3, 11, 1);
         // Drive 07 to 13 covers both Mornings slots whole, so they go.
         Save(drive, 3, 7, 6);
       },
       "3 07+6 Drive/"},
      {"touching slots left alone",
       [&] {
         Save(mornings, 4, 8, 2);
         Save(drive, 4, 10, 2);
       },
       "4 08+2 Mornings/Breakfast; 4 10+2 Drive/"},
      {"a moved slot leaving its old hours to Automation",
       [&] {
         TShowSlot slot = Save(mornings, 2, 6, 2);
         slot.StartHour = 7;
         slot.DurationHours = 1;
         // Hours 06 left by the moved slot must come back as Automation, or the coverage check
         // fails.
         Resave(slot);
       },
       "2 07+1 Mornings/Breakfast"},
      {"a slot moved to another day leaving its old day to Automation",
       [&] {
         TShowSlot slot = Save(mornings, 2, 6, 2);
         slot.DayOfWeek = 5;
         Resave(slot);
       },
       "5 06+2 Mornings/Breakfast"},
      {"a deleted slot refilled", [&] { Delete(Save(drive, 4, 9, 3).ID); }, ""},
      {"a whole day trimmed at both ends",
       [&] {
         Save(mornings, 6, 0, 24);
         Save(drive, 6, 0, 1);
         Save(drive, 6, 23, 1);
       },
       "6 00+1 Drive/; 6 01+22 Mornings/Breakfast; 6 23+1 Drive/"},
  };
  // Each case ends by deleting its slots; 168 rows afterwards means 7 days of 24 one-hour
  // Automation slots.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    c.Steps();
    EXPECT_EQ(WeekText(), QString::fromLatin1(c.Expected));
    // Back to a week of Automation for the next case.
    TShowSlotArray slots;
    GetShowSlots(slots);
    for (const TShowSlot &slot : slots)
      if (slot.ShowName != AUTOMATION_SHOW_NAME)
        Delete(slot.ID);
    ASSERT_EQ(WeekText(), QString());
    ASSERT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM show_slots")), 168);
  }
}

TEST_P(ShowStore, SlotSaveValidatesAndWritesBackKeyAndNames)
{
  // A length the slot cannot have is refused, never cut or raised without a word.
  struct TBad {
    int ShowID, Day, Start, Duration;
    const char *Message;
  };
  // The longest slot is 24 minus its start: from 05:00 that is 19 hours, from 22:00 it is 2.
  const TBad bad[] = {
      {0, 1, 0, 1, "Pick a show for this slot."},
      {FDrive, 0, 0, 1, "Day must be between Monday and Sunday."},
      {FDrive, 8, 0, 1, "Day must be between Monday and Sunday."},
      {FDrive, 1, -1, 1, "Start hour must be between 00 and 23."},
      {FDrive, 1, 24, 1, "Start hour must be between 00 and 23."},
      {FDrive, 1, 9, 0, "A slot must last at least one hour."},
      {FDrive, 7, 5, 24, "A slot starting at 05:00 can last at most 19 hour(s): slots end at midnight."},
      {FDrive, 1, 22, 3, "A slot starting at 22:00 can last at most 2 hour(s): slots end at midnight."},
      {424242, 1, 0, 1, "Show 424242 does not exist."},
  };
  for (const TBad &b : bad) {
    TShowSlot slot;
    slot.ShowID = b.ShowID;
    slot.DayOfWeek = b.Day;
    slot.StartHour = b.Start;
    slot.DurationHours = b.Duration;
    // RaisedMessage returns the message of what the call raised.
    EXPECT_EQ(RaisedMessage([&] { SaveShowSlot(slot); }), QString::fromLatin1(b.Message));
  }
  TShowSlot badClock;
  badClock.ShowID = FDrive;
  badClock.ClockID = 999;
  EXPECT_EQ(RaisedMessage([&] { SaveShowSlot(badClock); }), QStringLiteral("Clock 999 does not exist."));
  // No refused save may leave a slot behind.
  EXPECT_EQ(WeekText(), QString());

  // The clock the slot will be built with: its own, else the show's, else the default clock.
  TShowSlot own = Save(FDrive, 1, 9, 1, FBreakfastClock);
  EXPECT_EQ(own.DurationHours, 1);
  EXPECT_EQ(own.ShowName, QStringLiteral("Drive"));
  EXPECT_EQ(own.ClockName, QStringLiteral("Breakfast"));
  // Mornings has no clock of its own on this slot, so it takes the show's default, Breakfast.
  EXPECT_EQ(Save(FMornings, 1, 10, 1).ClockName, QStringLiteral("Breakfast"));
  // Drive has neither its own clock nor a show default, so the saved slot is named with the
  // default clock; in WeekText the same kind of slot shows an empty clock name, as "Drive/".
  EXPECT_EQ(Save(FDrive, 1, 11, 1).ClockName, QStringLiteral("Auto Music"));

  // An edit is stored as a new row.
  const int oldID = own.ID;
  own.StartHour = 15;
  Resave(own);
  // The edit replaced the key, and the old row must be gone rather than left beside the new one.
  EXPECT_NE(own.ID, oldID);
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM show_slots WHERE id = :id"),
                      {{QStringLiteral(":id"), oldID}}),
            0);
  EXPECT_EQ(WeekText(), QStringLiteral("1 10+1 Mornings/Breakfast; 1 11+1 Drive/; 1 15+1 Drive/Breakfast"));
  // Deleting key 0 and a key that no longer exists are called bare, so both must pass without
  // raising.
  DeleteShowSlot(0);
  DeleteShowSlot(oldID);
  ExpectWeekCoveredOnce();
}

TEST_P(ShowStore, ShowsAreValidatedAndListedAutomationFirst)
{
  TShowDef show;
  show.Name = QStringLiteral("  Late Night ");
  show.Host = QStringLiteral(" Sam ");
  show.MusicType = QStringLiteral(" Chill ");
  show.ShowType = QStringLiteral("NonStop");
  SaveShow(show);
  // Name, host and music type are trimmed on save, and the show type is normalised from "NonStop"
  // to "non-stop".
  EXPECT_EQ(show.Name, QStringLiteral("Late Night"));
  EXPECT_EQ(show.ShowType, QStringLiteral("non-stop"));

  TShowArray shows;
  GetShows(shows);
  QStringList names;
  for (const TShowDef &s : shows)
    names.append(s.Name);
  // Automation is listed first, then the other shows by name.
  EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("Automation,Drive,Late Night,Mornings"));
  EXPECT_EQ(shows[0].Host, QStringLiteral("System"));
  EXPECT_EQ(shows[0].DefaultClockName, QStringLiteral("Auto Music"));
  EXPECT_EQ(shows[1].DefaultClockID, 0);
  EXPECT_EQ(shows[1].DefaultClockName, QString());
  EXPECT_EQ(shows[2].Host, QStringLiteral("Sam"));
  EXPECT_EQ(shows[2].MusicType, QStringLiteral("Chill"));
  EXPECT_EQ(shows[2].ShowType, QStringLiteral("non-stop"));
  EXPECT_EQ(shows[3].DefaultClockName, QStringLiteral("Breakfast"));
  // The choices text joins lines with \r\n and puts each key before its show name, in the same
  // order as GetShows.
  EXPECT_EQ(ListShowChoices(), QStringLiteral("Available shows:\r\n%1 = Automation\r\n%2 = Drive\r\n%3 = Late "
                                              "Night\r\n%4 = Mornings")
                                   .arg(shows[0].ID)
                                   .arg(FDrive)
                                   .arg(show.ID)
                                   .arg(FMornings));

  TShowDef bad;
  EXPECT_EQ(RaisedMessage([&] { SaveShow(bad); }), QStringLiteral("Show name cannot be blank."));
  bad.Name = QStringLiteral("Drive");
  EXPECT_EQ(RaisedMessage([&] { SaveShow(bad); }), QStringLiteral("A show named \"Drive\" already exists."));
  bad.Name = QStringLiteral("Weekend");
  bad.DefaultClockID = 999;
  EXPECT_EQ(RaisedMessage([&] { SaveShow(bad); }), QStringLiteral("Clock 999 does not exist."));
  // A refused save leaves the show without a key, and the count of 4 shows that nothing was
  // written.
  EXPECT_EQ(bad.ID, 0);
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM shows")), 4);
}

TEST_P(ShowStore, TheAutomationShowIsReservedAndComesBack)
{
  DeleteShow(FDrive);
  DeleteShow(FMornings);
  TShowArray shows;
  GetShows(shows);
  ASSERT_EQ(shows.size(), 1);
  // The last show cannot be deleted, even though it is Automation.
  EXPECT_EQ(RaisedMessage([&] { DeleteShow(shows[0].ID); }), QStringLiteral("At least one show must remain."));

  // Renaming is allowed; the next call brings a new Automation show, and the renamed one keeps
  // its slots.
  TShowDef renamed = shows[0];
  renamed.Name = QStringLiteral("Overnight");
  // Renaming the Automation show is allowed; the next GetShows makes a new Automation show with a
  // new key, while all 168 slots stay with the renamed show.
  SaveShow(renamed);
  GetShows(shows);
  ASSERT_EQ(shows.size(), 2);
  EXPECT_EQ(shows[0].Name, QStringLiteral("Automation"));
  EXPECT_NE(shows[0].ID, renamed.ID);
  EXPECT_EQ(shows[0].Host, QStringLiteral("System"));
  EXPECT_EQ(shows[0].DefaultClockName, QStringLiteral("Auto Music"));
  EXPECT_EQ(shows[1].Name, QStringLiteral("Overnight"));
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM show_slots WHERE show_id = :id"),
                      {{QStringLiteral(":id"), renamed.ID}}),
            168);

  // In any letter case the reserved show stays.
  for (const char *name : {"automation", "AUTOMATION"}) {
    SCOPED_TRACE(name);
    GetShows(shows);
    TShowDef reserved = shows[0];
    reserved.Name = QString::fromLatin1(name);
    // Renaming it to another letter case still counts as Automation, so the show stays reserved.
    SaveShow(reserved);
    EXPECT_EQ(RaisedMessage([&] { DeleteShow(reserved.ID); }),
              QStringLiteral("The Automation show is reserved as the fallback schedule."));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM shows WHERE id = :id"),
                        {{QStringLiteral(":id"), reserved.ID}}),
              1);
  }
}

TEST_P(ShowStore, TheAutomationNameIsReservedWhenAShowIsMadeOrRenamed)
{
  // A second show of that name, in any letter case, could never be deleted: it is refused.
  for (const char *name : {"automation", "AUTOMATION", " Automation "}) {
    TShowDef show;
    show.Name = QString::fromLatin1(name);
    // The name is matched after trimming and in any letter case, both for a new show and for
    // renaming Drive.
    EXPECT_EQ(RaisedMessage([&] { SaveShow(show); }), AUTOMATION_NAME_RESERVED_MESSAGE) << name;
    TShowDef renamed;
    renamed.ID = FDrive;
    renamed.Name = QString::fromLatin1(name);
    EXPECT_EQ(RaisedMessage([&] { SaveShow(renamed); }), AUTOMATION_NAME_RESERVED_MESSAGE) << name;
  }
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM shows WHERE lower(name) = 'automation'")), 1);

  // An older SQLite station may hold one already, beside the reserved show: it can go.
  if (IsMySQL())
    return;
  {
    TDbConnection db = Open();
    // The raw insert bypasses SaveShow's reserved-name check to make the duplicate.
    db.Exec(QStringLiteral("INSERT INTO shows (name) VALUES ('automation')"));
    db.Commit();
  }
  // CountRows here returns the id that the query selects, not a count.
  const int stuck = CountRows(QStringLiteral("SELECT id FROM shows WHERE name = 'automation'"));
  // "(nothing raised)" is what RaisedMessage returns when the call raises nothing.
  EXPECT_EQ(RaisedMessage([&] { DeleteShow(stuck); }), QStringLiteral("(nothing raised)"));
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM shows WHERE lower(name) = 'automation'")), 1);
}

TEST_P(ShowStore, DeletingAShowGivesItsHoursToAutomationAndKeepsTheDayLog)
{
  Save(FMornings, 1, 8, 3);
  Save(FMornings, 2, 0, 24);
  Save(FDrive, 1, 16, 2);
  // A day-log row of Mornings, to check what survives the show's deletion.
  const int rowID = InsertDayLogRow(FMornings, FBreakfastClock, 0);

  DeleteShow(FMornings);
  ExpectWeekCoveredOnce();
  EXPECT_EQ(WeekText(), QStringLiteral("1 16+2 Drive/"));
  {
    TDbConnection db = Open();
    TDbQuery query(db);
    query.Exec(QStringLiteral("SELECT show_id, show_name, clock_id FROM schedule_items WHERE id = :id"),
               {{QStringLiteral(":id"), rowID}});
    ASSERT_TRUE(query.Next());
    // The row loses its show key but keeps the show name and clock it was built with.
    EXPECT_TRUE(query.IsNull(QStringLiteral("show_id")));
    EXPECT_EQ(query.AsString(QStringLiteral("show_name")), QStringLiteral("Show text"));
    EXPECT_EQ(query.AsInt(QStringLiteral("clock_id")), FBreakfastClock);
  }
  EXPECT_EQ(RaisedMessage([&] {
              // Deleting key 0 and a show already deleted must both pass without raising.
              DeleteShow(0);
              DeleteShow(FMornings);
            }),
            QStringLiteral("(nothing raised)"));
}

} // namespace

TARVO_DB_TEST_SUITE(ShowStore);
