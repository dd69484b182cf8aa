// labels: unit
// The stream settings file and the device choices: defaults, the read and write rules of
// every key, the format with and without the AAC library, and what else the files hold.

#include "AudioTestSupport.h"
#include "uAppPaths.h"
#include "uIniFile.h"
#include "uStreamSettings.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class StreamSettings : public ::testing::Test {
protected:
  TScopedDataRoot FRoot;

  // Writes AText as UTF-8 over the stream settings file; opening with WriteOnly empties any
  // earlier contents first. An ASSERT_TRUE failure here ends only this helper, and gtest still
  // records it against the running test.
  static void WriteStreamFile(const QString &AText)
  {
    QFile file(StreamSettingsFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AText.toUtf8());
  }
  static QString Stored(const QString &AKey)
  {
    return TIniFile(StreamSettingsFileName()).ReadString(QStringLiteral("Stream"), AKey, QStringLiteral("<none>"));
  }
};

TEST_F(StreamSettings, DefaultsWithoutAFileAndTheFileIsNotCreated)
{
  // Host and Bitrate are first set to values no default has. This shows that loading without a
  // file overwrites every field rather than keeping what the caller passed in.
  TStreamSettingsDef settings;
  settings.Host = QStringLiteral("x");
  settings.Bitrate = 1;
  LoadStreamSettings(settings);
  EXPECT_EQ(settings.Host, QStringLiteral("localhost"));
  EXPECT_EQ(settings.Port, 8000);
  EXPECT_EQ(settings.Mount, QStringLiteral("/live"));
  EXPECT_EQ(settings.UserName, QStringLiteral("source"));
  EXPECT_EQ(settings.Password, QString());
  EXPECT_EQ(settings.FormatName, QStringLiteral("MP3"));
  EXPECT_EQ(settings.Bitrate, 128);
  // Only a save creates the file; loading alone must leave the data root without it.
  EXPECT_FALSE(QFile::exists(StreamSettingsFileName()));
  EXPECT_EQ(StreamSettingsFileName(), AppDataRoot() + QStringLiteral("tarvo_stream.ini"));
}

TEST_F(StreamSettings, SavedFieldsAreNormalisedAndReadBack)
{
  QString reason;
  // The format is expected to come back as AAC+ below, so this test needs the encoder library
  // present. The reason text explains a failure.
  ASSERT_TRUE(AACEncoderAvailable(reason)) << reason.toStdString();
  TStreamSettingsDef in;
  in.Host = QStringLiteral("  radio.example  ");
  in.Port = 70000; // kept: the stream start limits it
  in.Mount = QStringLiteral(" /onair ");
  in.UserName = QStringLiteral(" dj ");
  in.Password = QStringLiteral(" p=w; ");
  in.FormatName = QStringLiteral(" aac ");
  in.Bitrate = 16;
  SaveStreamSettings(in);

  // Host, Mount and User are stored trimmed, while Pass keeps its spaces and its = and ;
  // characters exactly. The name " aac " is stored as AAC+, and bitrate 16 is raised to the floor
  // of 32.
  EXPECT_EQ(Stored(QStringLiteral("Host")), QStringLiteral("radio.example"));
  EXPECT_EQ(Stored(QStringLiteral("Port")), QStringLiteral("70000"));
  EXPECT_EQ(Stored(QStringLiteral("Mount")), QStringLiteral("/onair"));
  EXPECT_EQ(Stored(QStringLiteral("User")), QStringLiteral("dj"));
  EXPECT_EQ(Stored(QStringLiteral("Pass")), QStringLiteral(" p=w; "));
  EXPECT_EQ(Stored(QStringLiteral("Format")), QStringLiteral("AAC+"));
  EXPECT_EQ(Stored(QStringLiteral("Bitrate")), QStringLiteral("32"));
  // 0x0077 covers the group and other read, write and execute flags of QFile::Permissions. Only
  // the owner may therefore read or write the file.
  EXPECT_EQ(QFile::permissions(StreamSettingsFileName()) & 0x0077, 0) << "the file holds a password";

  TStreamSettingsDef out;
  // Loading the saved file returns each normalised value unchanged.
  LoadStreamSettings(out);
  EXPECT_EQ(out.Host, QStringLiteral("radio.example"));
  EXPECT_EQ(out.Port, 70000);
  EXPECT_EQ(out.Mount, QStringLiteral("/onair"));
  EXPECT_EQ(out.UserName, QStringLiteral("dj"));
  EXPECT_EQ(out.Password, QStringLiteral(" p=w; "));
  EXPECT_EQ(out.FormatName, QStringLiteral("AAC+"));
  EXPECT_EQ(out.Bitrate, 32);

  // Empty texts and numbers out of range take their defaults or limits on the way out.
  in = TStreamSettingsDef();
  // Worked limits: bitrate 500 comes back as the ceiling of 320. The unknown name OGG comes back
  // as MP3, and port 0 as 8000.
  in.Host = QStringLiteral("   ");
  in.Port = 0;
  in.Mount = QString();
  in.Bitrate = 500;
  in.FormatName = QStringLiteral("OGG");
  SaveStreamSettings(in);
  LoadStreamSettings(out);
  EXPECT_EQ(out.Host, QStringLiteral("localhost"));
  EXPECT_EQ(out.Port, 8000);
  EXPECT_EQ(out.Mount, QStringLiteral("/live"));
  EXPECT_EQ(out.Bitrate, 320);
  EXPECT_EQ(out.FormatName, QStringLiteral("MP3"));
}

TEST_F(StreamSettings, ValuesEditedInTheFileAreReadByTheReadRules)
{
  struct TCase {
    const char *File;
    const char *Host;
    int Port;
    const char *Mount;
    const char *Format;
    int Bitrate;
  };
  // An empty Host in the file loads as an empty string, while a missing Host key gives localhost.
  // Non-numeric Port and Bitrate give 8000 and 128, and a blank Mount gives /live. The second case
  // shows that section and key names match in any case, port -3 falls back to 8000, and 999 is
  // capped at 320. The third keeps port 65536 as written, turns flac into MP3 and raises bitrate 0
  // to 32.
  const TCase cases[] = {
      {"[Stream]\nHost=\nPort=abc\nMount=  \nFormat=aac+\nBitrate=x\n", "", 8000, "/live", "AAC+", 128},
      {"[stream]\nhost= a.b \nport=-3\nformat=Mp3\nbitrate=999\n", "a.b", 8000, "/live", "MP3", 320},
      {"[Stream]\nPort=65536\nFormat=flac\nBitrate=0\n", "localhost", 65536, "/live", "MP3", 32},
  };
  for (const TCase &c : cases) {
    WriteStreamFile(QString::fromUtf8(c.File));
    TStreamSettingsDef s;
    LoadStreamSettings(s);
    EXPECT_EQ(s.Host, QString::fromUtf8(c.Host)) << c.File;
    EXPECT_EQ(s.Port, c.Port) << c.File;
    EXPECT_EQ(s.Mount, QString::fromUtf8(c.Mount)) << c.File;
    EXPECT_EQ(s.FormatName, QString::fromUtf8(c.Format)) << c.File;
    EXPECT_EQ(s.Bitrate, c.Bitrate) << c.File;
  }
}

// The format stays what the user chose while its library is missing: the stream start then
// names the missing library instead of sending MP3 at the AAC bit rate.
TEST_F(StreamSettings, AACStaysAACWithoutItsLibrary)
{
  // While this guard lives, AACEncoderAvailable reports the library as missing. Loading and saving
  // below run under that condition.
  const TAacLibraryAbsent absent;
  QString reason;
  EXPECT_FALSE(AACEncoderAvailable(reason));
  EXPECT_TRUE(reason.contains(QStringLiteral("libfdk-aac.so.2"))) << reason.toStdString();
  WriteStreamFile(QStringLiteral("[Stream]\nFormat=AAC+\nBitrate=48\n"));
  TStreamSettingsDef s;
  LoadStreamSettings(s);
  EXPECT_EQ(s.FormatName, QStringLiteral("AAC+"));
  // A lowercase name is still saved as the canonical AAC+ with the library absent.
  s.FormatName = QStringLiteral("aac");
  SaveStreamSettings(s);
  EXPECT_EQ(Stored(QStringLiteral("Format")), QStringLiteral("AAC+"));
}

TEST_F(StreamSettings, DeviceChoicesGoToTheAudioSectionAndLeaveTheRestOfTheFile)
{
  // The application settings file is prepared with a key in another section and an old
  // OutputDevice value, written to disk by UpdateFile. This shows which keys the save rewrites and
  // which it leaves.
  TIniFile before(AppSettingsFileName());
  before.WriteString(QStringLiteral("Database"), QStringLiteral("Engine"), QStringLiteral("sqlite"));
  before.WriteString(QStringLiteral("Audio"), QStringLiteral("OutputDevice"), QStringLiteral("Old"));
  before.UpdateFile();

  // Device names are stored exactly as given, surrounding spaces and comma included. Mode is set
  // to 2, the old OutputDevice is replaced, and the Database section survives.
  SaveAudioDeviceSelections(QStringLiteral(" USB Headset "), QStringLiteral("Mic, front"));
  const TIniFile after(AppSettingsFileName());
  EXPECT_EQ(after.ReadString(QStringLiteral("Audio"), QStringLiteral("Mode"), QString()), QStringLiteral("2"));
  EXPECT_EQ(after.ReadString(QStringLiteral("Audio"), QStringLiteral("OutputDevice"), QString()),
            QStringLiteral(" USB Headset "));
  EXPECT_EQ(after.ReadString(QStringLiteral("Audio"), QStringLiteral("InputDevice"), QString()),
            QStringLiteral("Mic, front"));
  EXPECT_EQ(after.ReadString(QStringLiteral("Database"), QStringLiteral("Engine"), QString()), QStringLiteral("sqlite"));
}

} // namespace
