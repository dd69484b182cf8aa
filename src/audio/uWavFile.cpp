#include "uWavFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

TWavFileResult ReadWavFile(const QString &AFileName, TWavPcm16 &AOut, QString &AReason)
{
  AOut = TWavPcm16();
  AReason.clear();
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
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    AReason = QStringLiteral("Cannot open file \"%1\": %2").arg(AFileName, file.errorString());
    return wfrCannotOpen;
  }
  if (!ReadWavPcm16(file, AOut)) {
    AReason = QStringLiteral("\"%1\" is not a 16-bit PCM WAV file with one or two channels.").arg(AFileName);
    return wfrRefused;
  }
  return wfrRead;
}

} // namespace tarvo
