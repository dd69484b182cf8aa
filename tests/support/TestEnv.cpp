/*
 * Sets up each test process and reads, from TARVO_TEST_* environment variables, where the test
 * servers are. PrepareTestProcess creates one temporary folder for the process, sets the data
 * root, time zone and locale, and picks offscreen screens. ProcessTempFolder and NewTempFolder put
 * their folders inside that temporary folder once it exists, and under the system temp folder
 * before then. The scoped types change an environment variable or a server's run state and undo
 * the change in their destructors.
 */
#include "TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>
#include <QUuid>
#include <clocale>
#include <csignal>
#include <cstdlib>

namespace tarvo::test {

namespace {
// Null until PrepareTestProcess runs.
QTemporaryDir *GProcessTemp = nullptr;

QString Env(const char *AName) { return QString::fromLocal8Bit(qgetenv(AName)); }
} // namespace

// FHad is kept apart from FOld because qgetenv returns an empty array both for an unset variable
// and for one set to "". The destructor needs FHad to know which of the two to restore.
TScopedEnv::TScopedEnv(const char *AName, const QByteArray &AValue)
    : FName(AName), FOld(qgetenv(AName)), FHad(qEnvironmentVariableIsSet(AName))
{
  // Only a null array removes the variable; a non-null empty array sets it to "".
  if (AValue.isNull())
    qunsetenv(FName);
  else
    qputenv(FName, AValue);
}

TScopedEnv::~TScopedEnv()
{
  if (FHad)
    qputenv(FName, FOld);
  else
    qunsetenv(FName);
}

void PrepareTestProcess()
{
  // As a function-local static, the folder is made on the first call, reused by any later call,
  // and removed at process exit.
  static QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/tarvo-test-XXXXXX"));
  GProcessTemp = &temp;
  const QByteArray root = (temp.path() + QStringLiteral("/data")).toLocal8Bit();
  QDir().mkpath(QString::fromLocal8Bit(root));
  qputenv("LOCALAPPDATA", root);
  qunsetenv("APPDATA");
  qputenv("TZ", "UTC");
  qputenv("LC_ALL", "C.UTF-8");
  std::setlocale(LC_ALL, "C.UTF-8");
  // The platform's own screen (800 x 600) is smaller than any station's.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  // Any other platform is left as it is, including an "offscreen:configfile=..." value already
  // set.
  if (platform.isEmpty() || platform == "offscreen")
    UseOffscreenScreens(R"([{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080}])");
}

void UseOffscreenScreens(const char *AScreensJson)
{
  // One file per layout, shared by every test process that asks for it and written whole.
  const QByteArray json = QByteArray(R"({"screens": )") + AScreensJson + "}";
  // Naming the file after the MD5 of the JSON gives one layout the same file in every process.
  // QSaveFile renames the file into place on commit, so no reader sees half a file.
  const QString file = QDir::tempPath() + QStringLiteral("/tarvo-test-screens-%1.json")
                                              .arg(QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Md5).toHex()));
  QSaveFile out(file);
  if (out.open(QIODevice::WriteOnly)) {
    out.write(json);
    out.commit();
  }
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).toLocal8Bit());
}

QString ProcessTempFolder() { return GProcessTemp ? GProcessTemp->path() : QDir::tempPath(); }

QString NewTempFolder(const QString &APrefix)
{
  // Eight characters of a random UUID, for example "t-3f2a9c1e".
  const QString folder = ProcessTempFolder() + QLatin1Char('/') + APrefix + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  QDir().mkpath(folder);
  return folder;
}

TScopedDataRoot::TScopedDataRoot() : FOldLocal(qgetenv("LOCALAPPDATA")), FRoot(NewTempFolder(QStringLiteral("root")))
{
  qputenv("LOCALAPPDATA", FRoot.toLocal8Bit());
}

TScopedDataRoot::~TScopedDataRoot() { qputenv("LOCALAPPDATA", FOldLocal); }

bool ServersRequired() { return Env("TARVO_TEST_REQUIRE_SERVERS") == QStringLiteral("1"); }

namespace {

bool MariaDBAddressFrom(const char *APrefix, TMariaDBAddress &AAddress)
{
  const auto var = [APrefix](const char *AName) { return Env((QByteArray(APrefix) + AName).constData()); };
  const int port = var("_PORT").toInt();
  if (port <= 0)
    return false;
  AAddress.Host = var("_HOST");
  if (AAddress.Host.isEmpty())
    AAddress.Host = QStringLiteral("127.0.0.1");
  AAddress.Port = port;
  AAddress.User = var("_USER");
  AAddress.Password = var("_PASSWORD");
  AAddress.Socket = var("_SOCKET");
  return true;
}

} // namespace

bool MariaDBAvailable(TMariaDBAddress &AAddress) { return MariaDBAddressFrom("TARVO_TEST_MYSQL", AAddress); }

bool MariaDBNoCreateUserAvailable(TMariaDBAddress &AAddress)
{
  const QString user = Env("TARVO_TEST_MYSQL_NOCREATE_USER");
  if (user.isEmpty() || !MariaDBAvailable(AAddress))
    return false;
  // Only the user changes; the password and socket stay those of the main server.
  AAddress.User = user;
  return true;
}

bool PausableMariaDBAvailable(TMariaDBAddress &AAddress, qint64 &AServerPid)
{
  // AServerPid is written even when the function returns false.
  AServerPid = Env("TARVO_TEST_PAUSABLE_MYSQL_PID").toLongLong();
  return AServerPid > 0 && MariaDBAddressFrom("TARVO_TEST_PAUSABLE_MYSQL", AAddress);
}

TScopedServerStop::TScopedServerStop(qint64 APid) : FPid(APid)
{
  // FStopped is true only when SIGSTOP was delivered. Resume clears it, so a destructor after an
  // explicit Resume sends nothing more.
  FStopped = APid > 0 && ::kill(static_cast<pid_t>(APid), SIGSTOP) == 0;
}

void TScopedServerStop::Resume()
{
  if (FStopped)
    ::kill(static_cast<pid_t>(FPid), SIGCONT);
  FStopped = false;
}

bool IcecastAvailable(TIcecastAddress &AAddress)
{
  const int port = Env("TARVO_TEST_ICECAST_PORT").toInt();
  if (port <= 0)
    return false;
  AAddress.Host = QStringLiteral("127.0.0.1");
  AAddress.Port = port;
  AAddress.SourcePassword = Env("TARVO_TEST_ICECAST_SOURCE_PASSWORD");
  AAddress.AdminUser = Env("TARVO_TEST_ICECAST_ADMIN_USER");
  AAddress.AdminPassword = Env("TARVO_TEST_ICECAST_ADMIN_PASSWORD");
  return true;
}

// A PULSE_SERVER that is set but empty counts as no server.
bool SoundServerAvailable() { return !qEnvironmentVariableIsEmpty("PULSE_SERVER"); }

} // namespace tarvo::test
