// labels: unit
#include "TestEnv.h"
#include "uErrors.h"
#include "uIniFile.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tarvo;

TEST(IniFile, RoundTripKeepsValuesExactlyAndFindsKeysInAnyCase)
{
  // A fresh folder each run, so the file does not exist yet and FileExisted must report false.
  const QString file = test::NewTempFolder() + QStringLiteral("/Tarvo.ini");
  const QString tricky[] = {QStringLiteral("a,b,c"), QStringLiteral("  padded  "), QStringLiteral("Päivää – ñ €"),
                            QStringLiteral("x=y;z"), QString()};
  {
    // The block destroys this writer before the file is read again, so the reader below sees only
    // what UpdateFile put on disk.
    TIniFile ini(file);
    EXPECT_FALSE(ini.FileExisted());
    // Key0 to Key4 hold tricky[0] to tricky[4]: commas, edge spaces, non-ASCII text, '=' and ';',
    // and an empty string. The reading loop relies on the same index.
    for (int i = 0; i < 5; ++i)
      ini.WriteString(QStringLiteral("Stream"), QStringLiteral("Key%1").arg(i), tricky[i]);
    ini.WriteBool(QStringLiteral("Stream"), QStringLiteral("Enabled"), true);
    ini.WriteFloat(QStringLiteral("Audio"), QStringLiteral("Gain"), 0.75);
    ini.WriteInteger(QStringLiteral("Database"), QStringLiteral("Port"), 3306);
    ini.UpdateFile();
  }
  // Masking with 0x0FFF keeps only permission bits; once owner and user read and write are
  // cleared, zero remains only if no group, other or execute bit is set.
  EXPECT_EQ(QFileInfo(file).permissions() & 0x0FFF & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser), 0)
      << "settings files hold passwords: owner only";

  QFile raw(file);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray text = raw.readAll();
  // These match the raw bytes, so true is stored as 1, the float with a dot, and each line ends in
  // a bare LF.
  EXPECT_TRUE(text.contains("Enabled=1\n"));
  EXPECT_TRUE(text.contains("Gain=0.75\n"));

  TIniFile ini(file);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(ini.ReadString(QStringLiteral("STREAM"), QStringLiteral("key%1").arg(i), QStringLiteral("?")), tricky[i]);
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("stream"), QStringLiteral("ENABLED"), false));
  EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("audio"), QStringLiteral("gain"), 0), 0.75);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("database"), QStringLiteral("port"), 0), 3306);
  // A missing section gives the default rather than an empty string.
  EXPECT_EQ(ini.ReadString(QStringLiteral("Missing"), QStringLiteral("x"), QStringLiteral("dflt")), QStringLiteral("dflt"));
}

TEST(IniFile, ReadsHandWrittenFilesAndKeepsTheirOrder)
{
  const QString file = test::NewTempFolder() + QStringLiteral("/hand.ini");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // CRLF line ends, a comment line, spaces around '=' and a value that is not a number, as a
    // person might type them.
    f.write("; comment\r\n[database]\r\nENGINE=mysql\r\nPort = 3307\r\nBad=abc\r\n\r\n[Audio]\r\nOutput=Dev 1\r\n");
  }
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString(QStringLiteral("Database"), QStringLiteral("Engine"), QString()), QStringLiteral("mysql"));
  // "Port = 3307" reads as 3307, so spaces around '=' are dropped.
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Database"), QStringLiteral("Port"), 0), 3307);
  // "abc" is not a number, so the default 42 comes back.
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Database"), QStringLiteral("Bad"), 42), 42);
  // Written under other spellings, this replaces the existing ENGINE entry. The reread keeps three
  // keys, in file order, with their first spelling.
  ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("engine"), QStringLiteral("sqlite"));
  ini.UpdateFile();
  TIniFile again(file);
  EXPECT_EQ(again.ReadSection(QStringLiteral("Database")),
            (QStringList{QStringLiteral("ENGINE"), QStringLiteral("Port"), QStringLiteral("Bad")}));
  EXPECT_EQ(again.ReadString(QStringLiteral("Database"), QStringLiteral("Engine"), QString()), QStringLiteral("sqlite"));
  EXPECT_EQ(again.ReadString(QStringLiteral("Audio"), QStringLiteral("Output"), QString()), QStringLiteral("Dev 1"));
}

TEST(IniFile, UnwritableFileRaisesASentence)
{
  const QString folder = test::NewTempFolder();
  // A plain file stands where the folder should be, so the settings path under it cannot be
  // created.
  QFile blocker(folder + QStringLiteral("/notadir"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TIniFile ini(folder + QStringLiteral("/notadir/Tarvo.ini"));
  ini.WriteString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
  try {
    ini.UpdateFile();
    // Reached only if UpdateFile did not throw.
    FAIL() << "expected an error";
  } catch (const ETarvoError &E) {
    EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Could not save the settings file")));
  }
}
