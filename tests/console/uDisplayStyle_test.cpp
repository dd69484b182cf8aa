// labels: unit
#include "TestEnv.h"
#include "uAppPaths.h"
#include "uDisplayStyle.h"
#include "uIniFile.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {
// Replaces the whole settings file with the given text; an ASSERT failure here only returns from
// this helper, not from the test.
void WriteSettings(const QByteArray &AText)
{
  QFile file(AppSettingsFileName());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(AText);
}
} // namespace

// The value is trimmed and compared ignoring case, as are the section and key names; only light or
// flashback give the light style, so "light blue", a blank value, a missing key or the key under
// another section all give dark.
TEST(DisplayStyle, ReaderTakesFlashbackOrLightInAnyCaseAndEverythingElseAsDark)
{
  const TScopedDataRoot root;
  EXPECT_EQ(ReadDisplayStyle(), dsOriginalDark); // no file
  const struct {
    const char *File;
    TDisplayStyle Style;
  } cases[] = {
      {"[Display]\nStyle=  light \n", dsFlashbackLight},
      {"[display]\nstyle=FLASHBACK\n", dsFlashbackLight},
      {"[Display]\nStyle=flashback\n", dsFlashbackLight},
      {"[Display]\nStyle=Light\n", dsFlashbackLight},
      {"[Display]\nStyle=original\n", dsOriginalDark},
      {"[Display]\nStyle=dark\n", dsOriginalDark},
      {"[Display]\nStyle=light blue\n", dsOriginalDark},
      {"[Display]\nStyle=\n", dsOriginalDark},
      {"[Display]\n", dsOriginalDark},
      {"[Audio]\nStyle=light\n", dsOriginalDark},
  };
  for (const auto &c : cases) {
    WriteSettings(c.File);
    EXPECT_EQ(ReadDisplayStyle(), c.Style) << c.File;
  }
}

TEST(DisplayStyle, WriterStoresOnlyTheTwoWordsAndKeepsTheRestOfTheFile)
{
  const TScopedDataRoot root;
  WriteSettings("[Database]\nEngine=sqlite\n[Display]\nStyle= Light \n");
  // The writer stores the word original for dark and flashback for light, not the word that was
  // read, while the Database section is kept.
  WriteDisplayStyle(dsOriginalDark);
  EXPECT_EQ(TIniFile(AppSettingsFileName()).ReadString(QStringLiteral("Display"), QStringLiteral("Style"), {}),
            QStringLiteral("original"));
  WriteDisplayStyle(dsFlashbackLight);
  const TIniFile ini(AppSettingsFileName());
  EXPECT_EQ(ini.ReadString(QStringLiteral("Display"), QStringLiteral("Style"), {}), QStringLiteral("flashback"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Database"), QStringLiteral("Engine"), {}), QStringLiteral("sqlite"));
  EXPECT_EQ(ReadDisplayStyle(), dsFlashbackLight);
}

TEST(DisplayStyle, TheLightStyleDrawsAFourPixelPinkFrame)
{
  // Only the light style has a frame spacing; the dark style has a colour but spacing 0.
  EXPECT_EQ(DisplayFrameLook(dsFlashbackLight).Color, 0xFF1F93u);
  EXPECT_EQ(DisplayFrameLook(dsFlashbackLight).Spacing, 4);
  EXPECT_EQ(DisplayFrameLook(dsOriginalDark).Color, 0x202020u);
  EXPECT_EQ(DisplayFrameLook(dsOriginalDark).Spacing, 0);
}
