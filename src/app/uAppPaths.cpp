#include "uAppPaths.h"

#include "uTextUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

namespace tarvo {

namespace {

std::mutex GOverrideLock;
QString GInstallOverride;

QString ExpandPath(const QString &APath)
{
  return QDir::cleanPath(QDir::current().absoluteFilePath(APath));
}

QString EnvTrimmed(const char *AName) { return TrimText(QString::fromLocal8Bit(qgetenv(AName))); }

} // namespace

void SetAppInstallFolderOverride(const QString &AFolder)
{
  std::lock_guard<std::mutex> lock(GOverrideLock);
  GInstallOverride = AFolder;
}

QString WithTrailingSlash(const QString &APath)
{
  QString result = ExpandPath(APath);
  if (!result.endsWith(QLatin1Char('/')))
    result += QLatin1Char('/');
  return result;
}

QString AppInstallFolder()
{
  {
    std::lock_guard<std::mutex> lock(GOverrideLock);
    if (!GInstallOverride.isEmpty())
      return WithTrailingSlash(GInstallOverride);
  }
  // /proc/self/exe works before (and after) the application object exists.
  const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
  if (!exe.filePath().isEmpty())
    return WithTrailingSlash(exe.absolutePath());
  return WithTrailingSlash(QCoreApplication::applicationDirPath());
}

QString LocalDataRoot()
{
  // LOCALAPPDATA and APPDATA are honoured first (a shared setup may set them); then the
  // XDG data home, because the install folder is usually read-only on Linux.
  QString base = EnvTrimmed("LOCALAPPDATA");
  if (base.isEmpty())
    base = EnvTrimmed("APPDATA");
  if (base.isEmpty()) {
    const QString xdg = EnvTrimmed("XDG_DATA_HOME");
    if (xdg.startsWith(QLatin1Char('/')))
      base = xdg;
  }
  if (base.isEmpty()) {
    const QString home = EnvTrimmed("HOME");
    if (home.startsWith(QLatin1Char('/')))
      base = home + QStringLiteral("/.local/share");
  }
  if (base.isEmpty())
    base = AppInstallFolder();
  if (!base.endsWith(QLatin1Char('/')))
    base += QLatin1Char('/');
  return WithTrailingSlash(base + QLatin1String(APP_DATA_FOLDER_NAME));
}

void EnsureFolderExists(const QString &AFolder)
{
  if (!AFolder.isEmpty())
    QDir().mkpath(AFolder);
}

void EnsurePrivateFolderExists(const QString &AFolder)
{
  if (AFolder.isEmpty())
    return;
  // The missing levels, from the outermost down, so each one is made private as it appears.
  QStringList missing;
  for (QString folder = QDir::cleanPath(QDir().absoluteFilePath(AFolder)); !QFileInfo::exists(folder);
       folder = QFileInfo(folder).absolutePath()) {
    missing.prepend(folder);
    if (QFileInfo(folder).absolutePath() == folder)
      break;
  }
  for (const QString &folder : missing)
    QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool EnsurePrivateFileExists(const QString &AFileName)
{
  if (QFileInfo::exists(AFileName))
    return true;
  QFile file(AFileName);
  // Made with its mode, never readable by others for a moment; NewOnly leaves a file that
  // another process made meanwhile as it is.
  return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
         QFileInfo::exists(AFileName);
}

bool PortableDataPresent()
{
  const QString root = AppInstallFolder();
  return QFileInfo(root + QStringLiteral("media")).isDir() ||
         QFileInfo(root + QStringLiteral("Tarvo.ini")).isFile() ||
         QFileInfo(root + QStringLiteral("tarvo_stream.ini")).isFile();
}

QString AppDataRoot()
{
  const QString root = PortableDataPresent() ? AppInstallFolder() : LocalDataRoot();
  if (!QFileInfo(root).isDir()) {
    // The data folder holds passwords and tokens: only its owner may enter it.
    EnsureFolderExists(root);
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  return root;
}

QString AppSettingsFileName() { return AppDataRoot() + QStringLiteral("Tarvo.ini"); }

QString AppStreamSettingsFileName() { return AppDataRoot() + QStringLiteral("tarvo_stream.ini"); }

QString AppLogFolder()
{
  const QString folder = AppDataRoot() + QStringLiteral("logs");
  EnsureFolderExists(folder);
  return folder;
}

QString AppMediaFolder()
{
  const QString folder = AppDataRoot() + QStringLiteral("media");
  // It holds the station database by default.
  EnsurePrivateFolderExists(folder);
  return folder;
}

QString AppDatabaseFileName() { return AppMediaFolder() + QStringLiteral("/tarvo.db"); }

QString ResolveAppMediaPath(const QString &APath)
{
  // Paths stored by the Windows version of the program use backslashes.
  QString value = TrimText(APath);
  value.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (value.isEmpty())
    return QString();
  if (value.startsWith(QLatin1Char('/')))
    return ExpandPath(value);
  const QString candidate = ExpandPath(AppInstallFolder() + value);
  if (QFileInfo(candidate).isFile())
    return candidate;
  return ExpandPath(AppMediaFolder() + QLatin1Char('/') + value);
}

QString MakeAppMediaRelativePath(const QString &AAbsolutePath)
{
  const QString absolutePath = ExpandPath(AAbsolutePath);
  const QString mediaRoot = WithTrailingSlash(AppMediaFolder());
  // Case-sensitive: on Linux "Media" and "media" are two different folders.
  if (absolutePath.startsWith(mediaRoot))
    return absolutePath.mid(mediaRoot.size());
  return absolutePath;
}

QString AppIconFileName() { return AppInstallFolder() + QStringLiteral("Tarvo.ico"); }

} // namespace tarvo
