// labels: unit
#include "TestEnv.h"
#include "uAppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Touch makes an empty file, creating its parent folders first; the assertion fails the test if
// the file cannot be opened for writing.
void Touch(const QString &AFile)
{
  QDir().mkpath(QFileInfo(AFile).absolutePath());
  QFile f(AFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// A fake install folder and a clean environment for the data-root rules.
class AppPathsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Each test gets a fresh temporary install folder, so marker files and a media folder can be
    // added and removed without touching a real install.
    FInstall = test::NewTempFolder(QStringLiteral("install"));
    SetAppInstallFolderOverride(FInstall);
    // The four variables are saved because the tests set or unset them, and TearDown puts them
    // back.
    for (const char *name : {"LOCALAPPDATA", "APPDATA", "XDG_DATA_HOME", "HOME"})
      FSaved.append({name, qgetenv(name)});
    FLocal = test::NewTempFolder(QStringLiteral("local"));
    // LOCALAPPDATA points at a temporary folder so the per-user data root is known: FLocal plus
    // "/Tarvo Playout/".
    qputenv("LOCALAPPDATA", FLocal.toLocal8Bit());
  }
  void TearDown() override
  {
    // An empty override clears the fake install folder for the tests that follow.
    SetAppInstallFolderOverride(QString());
    for (const auto &[name, value] : FSaved)
      qputenv(name, value);
  }
  QString FInstall;
  QString FLocal;
  QList<QPair<const char *, QByteArray>> FSaved;
};

} // namespace

TEST_F(AppPathsTest, DataRootFollowsPortableMarkersOnEveryCall)
{
  // With no marker in the install folder, the root is the per-user folder. AppDataRoot creates it,
  // and its group and other read bits are checked to be clear.
  const QString perUser = FLocal + QStringLiteral("/Tarvo Playout/");
  EXPECT_EQ(AppDataRoot(), perUser);
  EXPECT_TRUE(QFileInfo(perUser).isDir());
  EXPECT_EQ(QFileInfo(perUser).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0) << "data folder is private";

  // Either marker file makes the install folder the root. Removing the marker switches back on the
  // next call, so the root is worked out anew on every call.
  for (const QString &marker : {QStringLiteral("tarvo_stream.ini"), QStringLiteral("Tarvo.ini")}) {
    Touch(FInstall + QLatin1Char('/') + marker);
    EXPECT_EQ(AppDataRoot(), FInstall + QLatin1Char('/')) << marker.toStdString();
    // The settings file is Tarvo.ini in the install folder even when the marker present is
    // tarvo_stream.ini.
    EXPECT_EQ(AppSettingsFileName(), FInstall + QStringLiteral("/Tarvo.ini"));
    QFile::remove(FInstall + QLatin1Char('/') + marker);
    EXPECT_EQ(AppDataRoot(), perUser);
  }
  // A media subfolder on its own counts as portable data, and the database file lives inside it.
  QDir().mkpath(FInstall + QStringLiteral("/media"));
  EXPECT_TRUE(PortableDataPresent());
  EXPECT_EQ(AppDatabaseFileName(), FInstall + QStringLiteral("/media/tarvo.db"));
  QDir(FInstall + QStringLiteral("/media")).removeRecursively();
  EXPECT_FALSE(PortableDataPresent());
}

TEST_F(AppPathsTest, PerUserRootFallsBackThroughTheEnvironment)
{
  const QString app = test::NewTempFolder(QStringLiteral("appdata"));
  const QString xdg = test::NewTempFolder(QStringLiteral("xdg"));
  const QString home = test::NewTempFolder(QStringLiteral("home"));
  // Whitespace-only LOCALAPPDATA counts as unset. The per-user root then falls back through
  // APPDATA, XDG_DATA_HOME, HOME plus "/.local/share", and at last the install folder.
  qputenv("LOCALAPPDATA", "  \t ");
  qputenv("APPDATA", app.toLocal8Bit());
  qputenv("XDG_DATA_HOME", xdg.toLocal8Bit());
  qputenv("HOME", home.toLocal8Bit());
  EXPECT_EQ(LocalDataRoot(), app + QStringLiteral("/Tarvo Playout/")) << "blank LOCALAPPDATA counts as unset";
  qunsetenv("APPDATA");
  EXPECT_EQ(LocalDataRoot(), xdg + QStringLiteral("/Tarvo Playout/"));
  qunsetenv("XDG_DATA_HOME");
  EXPECT_EQ(LocalDataRoot(), home + QStringLiteral("/.local/share/Tarvo Playout/"));
  qunsetenv("HOME");
  qunsetenv("LOCALAPPDATA");
  EXPECT_EQ(LocalDataRoot(), FInstall + QStringLiteral("/Tarvo Playout/"));
}

TEST_F(AppPathsTest, ResolveMediaPath)
{
  const QString media = AppMediaFolder();
  // The same file name exists both beside the install and in the media folder; the bare name
  // resolves to the copy beside the install.
  Touch(FInstall + QStringLiteral("/beside.wav"));
  Touch(media + QStringLiteral("/beside.wav"));
  struct Case { QString stored; QString expected; };
  // Empty or blank input gives an empty path. An absolute path is normalised even when it does not
  // exist. A name found beside the install wins; any other name is trimmed and placed under the
  // media folder, with backslashes turned into slashes.
  const Case cases[] = {
      {QString(), QString()},
      {QStringLiteral(" \t "), QString()},
      {QStringLiteral("/no/such/dir/../x.wav"), QStringLiteral("/no/such/x.wav")},
      {QStringLiteral("beside.wav"), FInstall + QStringLiteral("/beside.wav")},
      {QStringLiteral(" 123.wav "), media + QStringLiteral("/123.wav")},
      {QStringLiteral("voice_tracks\\vt_7.wav"), media + QStringLiteral("/voice_tracks/vt_7.wav")},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ResolveAppMediaPath(c.stored), c.expected) << c.stored.toStdString();
}

TEST_F(AppPathsTest, RelativeMediaPathIsCaseSensitive)
{
  const QString media = AppMediaFolder();
  // Only paths strictly inside the media folder become relative. The folder itself, a folder
  // differing only in case, and unrelated paths come back unchanged.
  EXPECT_EQ(MakeAppMediaRelativePath(media + QStringLiteral("/covers/5.jpg")), QStringLiteral("covers/5.jpg"));
  EXPECT_EQ(MakeAppMediaRelativePath(media), media) << "the folder itself stays absolute";
  QString otherCase = media;
  otherCase.replace(QStringLiteral("/media"), QStringLiteral("/MEDIA"));
  EXPECT_EQ(MakeAppMediaRelativePath(otherCase + QStringLiteral("/5.wav")), otherCase + QStringLiteral("/5.wav"));
  EXPECT_EQ(MakeAppMediaRelativePath(QStringLiteral("/elsewhere/5.wav")), QStringLiteral("/elsewhere/5.wav"));
}
