#pragma once
// Seeds for a fuzz target's corpus, written by the target itself: when the variable
// TARVO_FUZZ_SEED_DIR names a folder, LLVMFuzzerInitialize calls WriteFuzzSeeds with a few
// valid and nearly valid inputs, and libFuzzer then starts from that folder. The target
// knows its format best, so no seed files are kept in the tree.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace tarvo::fuzz {

inline void WriteFuzzSeeds(const QList<QByteArray> &ASeeds)
{
  const QString folder = qEnvironmentVariable("TARVO_FUZZ_SEED_DIR");
  if (folder.isEmpty())
    return;
  QDir().mkpath(folder);
  int n = 0;
  for (const QByteArray &seed : ASeeds) {
    QFile f(folder + QStringLiteral("/seed-%1").arg(++n, 3, 10, QLatin1Char('0')));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      f.write(seed);
  }
}

} // namespace tarvo::fuzz
