#pragma once
// The program's settings files. Sections and keys are found ignoring ASCII letter case;
// values are kept exactly as written (commas, blanks and non-ASCII text survive a round
// trip); booleans are "1"/"0"; decimals use "."; the file is UTF-8. Writes go to memory
// until UpdateFile, which replaces the file atomically with mode 0600, because these files
// hold passwords. The order of sections and keys already in the file is kept.

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvo {

class TIniFile {
public:
  // Reads AFileName when it exists; a missing or unreadable file reads as empty.
  explicit TIniFile(QString AFileName);

  const QString &FileName() const { return FFileName; }
  bool FileExisted() const { return FFileExisted; }

  bool SectionExists(const QString &ASection) const;
  bool ValueExists(const QString &ASection, const QString &AKey) const;
  QStringList ReadSection(const QString &ASection) const; // the keys, in file order

  QString ReadString(const QString &ASection, const QString &AKey, const QString &ADefault) const;
  int ReadInteger(const QString &ASection, const QString &AKey, int ADefault) const;
  bool ReadBool(const QString &ASection, const QString &AKey, bool ADefault) const;
  double ReadFloat(const QString &ASection, const QString &AKey, double ADefault) const;

  void WriteString(const QString &ASection, const QString &AKey, const QString &AValue);
  void WriteInteger(const QString &ASection, const QString &AKey, int AValue);
  void WriteBool(const QString &ASection, const QString &AKey, bool AValue);
  void WriteFloat(const QString &ASection, const QString &AKey, double AValue);
  void DeleteKey(const QString &ASection, const QString &AKey);
  void EraseSection(const QString &ASection);

  // Writes the file (temporary file, then rename). Throws ETarvoError with a sentence for
  // the user when the file cannot be written (folder missing and not creatable, disk full).
  void UpdateFile();

private:
  struct TEntry {
    QString Key;
    QString Value;
  };
  struct TSection {
    QString Name;
    QList<TEntry> Entries;
    QStringList Comments; // lines kept as they were (comments, blank lines)
  };

  TSection *FindSection(const QString &ASection);
  const TSection *FindSection(const QString &ASection) const;
  const TEntry *FindEntry(const QString &ASection, const QString &AKey) const;

  QString FFileName;
  bool FFileExisted = false;
  QStringList FPreamble;
  QList<TSection> FSections;
};

} // namespace tarvo
