#pragma once
// The real icecast2 in tests: reading a mount's entry in the server's status, and a private
// server of the test's own that it can stop and start again. The private server reuses the
// configuration that scripts/test-servers.sh wrote, on a port and log folder of its own.

#include "ToneTestSupport.h"
#include "StreamTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace tarvo::test {

struct TIcecastMountStatus {
  bool Found = false;
  QString ServerType; // the content type the source sent
  QString AudioInfo;  // the source's Ice-Audio-Info
};

// The mount's entry in status-json.xsl (one source is an object, several an array).
inline TIcecastMountStatus IcecastMountStatus(int APort, const QString &AMount)
{
  TIcecastMountStatus result;
  const QByteArray body = RunTool(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("--max-time"),
                                                           QStringLiteral("10"),
                                                           QStringLiteral("http://127.0.0.1:%1/status-json.xsl").arg(APort)});
  const QJsonValue sources = QJsonDocument::fromJson(body).object().value(QStringLiteral("icestats")).toObject().value(
      QStringLiteral("source"));
  QJsonArray list = sources.isArray() ? sources.toArray() : QJsonArray{sources};
  for (const QJsonValue &v : list) {
    const QJsonObject o = v.toObject();
    if (o.value(QStringLiteral("listenurl")).toString().endsWith(AMount)) {
      result.Found = true;
      result.ServerType = o.value(QStringLiteral("server_type")).toString();
      result.AudioInfo = o.value(QStringLiteral("audio_info")).toString();
    }
  }
  return result;
}

inline int FreeLoopbackPort()
{
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
  socklen_t len = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
  close(fd);
  return ntohs(sa.sin_port);
}

// An icecast2 of the test's own. icecast2 refuses to run as root, so as root it runs as the
// icecast2 user (as the test script does), in a folder that user may write.
class TPrivateIcecast {
public:
  // ATemplate: a working configuration (TARVO_TEST_ICECAST_CONFIG). ABurstBytes > 0: a new
  // listener gets up to that many of the newest bytes at once (the server holds twice as
  // many), in place of the template's burst.
  explicit TPrivateIcecast(const QString &ATemplate, int ABurstBytes = 0) : FPort(FreeLoopbackPort())
  {
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/tarvo-icecast-XXXXXX";
    if (!mkdtemp(folder.data()))
      return;
    FFolder = QString::fromLocal8Bit(folder);
    QFile in(ATemplate);
    if (!in.open(QIODevice::ReadOnly))
      return;
    QString xml = QString::fromUtf8(in.readAll());
    xml.replace(QRegularExpression(QStringLiteral("<port>[0-9]+</port>")), QStringLiteral("<port>%1</port>").arg(FPort));
    xml.replace(QRegularExpression(QStringLiteral("<logdir>[^<]*</logdir>")),
                QStringLiteral("<logdir>%1</logdir>").arg(FFolder));
    if (ABurstBytes > 0) {
      xml.replace(QRegularExpression(QStringLiteral("<burst-size>[0-9]+</burst-size>")),
                  QStringLiteral("<burst-size>%1</burst-size>").arg(ABurstBytes));
      xml.replace(QRegularExpression(QStringLiteral("<queue-size>[0-9]+</queue-size>")),
                  QStringLiteral("<queue-size>%1</queue-size>").arg(2 * ABurstBytes));
    }
    QFile out(ConfigFile());
    if (!out.open(QIODevice::WriteOnly))
      return;
    out.write(xml.toUtf8());
    out.close();
    chmod(folder.constData(), 0755);
    if (geteuid() == 0) {
      const passwd *pw = getpwnam("icecast2");
      const group *gr = getgrnam("icecast");
      if (!pw || !gr || chown(folder.constData(), pw->pw_uid, gr->gr_gid) != 0 ||
          chown(QFile::encodeName(ConfigFile()).constData(), pw->pw_uid, gr->gr_gid) != 0)
        return;
    }
    FReady = true;
  }

  ~TPrivateIcecast()
  {
    Stop();
    if (!FFolder.isEmpty())
      QDir(FFolder).removeRecursively();
  }

  bool Prepared() const { return FReady; }
  int Port() const { return FPort; }
  QString ConfigFile() const { return FFolder + QStringLiteral("/icecast.xml"); }
  // What the server has written to its access log so far.
  QString AccessLog() const
  {
    QFile log(FFolder + QStringLiteral("/access.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }

  // Starts the server and waits until it answers its status page. The port may still be
  // held for a moment after a stop, so a failed start is tried again.
  bool Start()
  {
    for (int attempt = 0; attempt < 20 && FReady; ++attempt) {
      if (geteuid() == 0)
        FProcess.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=icecast2"), QStringLiteral("--regid=icecast"),
                        QStringLiteral("--init-groups"), QStringLiteral("icecast2"), QStringLiteral("-c"), ConfigFile()});
      else
        FProcess.start(QStringLiteral("icecast2"), {QStringLiteral("-c"), ConfigFile()});
      if (!FProcess.waitForStarted(10000))
        return false;
      const bool up = WaitFor(
          [&] {
            return FProcess.state() != QProcess::Running ||
                   !RunTool(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("--max-time"), QStringLiteral("2"),
                                                     QStringLiteral("http://127.0.0.1:%1/status-json.xsl").arg(FPort)})
                        .isEmpty();
          },
          20000);
      if (up && FProcess.state() == QProcess::Running)
        return true;
      Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
  }

  void Stop()
  {
    if (FProcess.state() == QProcess::NotRunning)
      return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) {
      FProcess.kill();
      FProcess.waitForFinished(5000);
    }
  }

private:
  int FPort;
  QString FFolder;
  bool FReady = false;
  QProcess FProcess;
};

} // namespace tarvo::test
