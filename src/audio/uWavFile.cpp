#include "uWavFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

// Opens AFileName for reading if it is a regular file; otherwise says why.
TWavFileResult OpenRegularFile(const QString &AFileName, QFile &AFile, QString &AReason)
{
  // Opened without waiting, so a named pipe without a writer cannot hold the reader; what it
  // is, is asked of the open file, so it cannot change between the question and the read.
  const int fd = ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      AReason = QStringLiteral("The file \"%1\" does not exist.").arg(AFileName);
      return wfrMissing;
    }
    AReason = QStringLiteral("Cannot open file \"%1\": %2").arg(AFileName, QString::fromLocal8Bit(std::strerror(error)));
    return wfrCannotOpen;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    AReason = QStringLiteral("\"%1\" is not a regular file.").arg(AFileName);
    return wfrRefused;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!AFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    AReason = QStringLiteral("Cannot open file \"%1\": %2").arg(AFileName, AFile.errorString());
    return wfrCannotOpen;
  }
  return wfrRead;
}

QString RefusedWav(const QString &AFileName, const QString &AWhy)
{
  return QStringLiteral("\"%1\" cannot be played. %2").arg(AFileName, AWhy);
}

} // namespace

TWavFileResult ReadWavFile(const QString &AFileName, TWavPcm16 &AOut, QString &AReason)
{
  AOut = TWavPcm16();
  AReason.clear();
  QFile file;
  const TWavFileResult opened = OpenRegularFile(AFileName, file, AReason);
  if (opened != wfrRead)
    return opened;
  QString why;
  if (!ReadWavPcm16(file, AOut, &why)) {
    AReason = RefusedWav(AFileName, why);
    return wfrRefused;
  }
  return wfrRead;
}

bool CanPlayWavFile(const QString &AFileName, QString &AReason)
{
  AReason.clear();
  QFile file;
  if (OpenRegularFile(AFileName, file, AReason) != wfrRead)
    return false;
  QString why;
  if (!CheckWavPcm16(file, &why)) {
    AReason = RefusedWav(AFileName, why);
    return false;
  }
  return true;
}

} // namespace tarvo
