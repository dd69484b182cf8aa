/*
 * Keeps a settings file as an in-memory model that is parsed once when the object is built. The
 * model holds a preamble of lines before any section, then ordered sections of key/value entries,
 * each with its own kept lines. All reads and writes act on the model only, finding sections and
 * keys with SameTextAscii. UpdateFile serialises the whole model and replaces the file through
 * QSaveFile. A section's kept lines are written right after its header and before its entries, so
 * their place among the entries is not preserved.
 */
#include "uIniFile.h"

#include "uErrors.h"
#include "uTextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tarvo {

// When the file cannot be opened, FFileExisted stays false and the model stays empty.
TIniFile::TIniFile(QString AFileName) : FFileName(std::move(AFileName))
{
  QFile file(FFileName);
  if (!file.open(QIODevice::ReadOnly))
    return;
  FFileExisted = true;
  const QString text = QString::fromUtf8(file.readAll());
  TSection *current = nullptr;
  // Splitting on '\n' and chopping a trailing '\r' reads both LF and CRLF files.
  for (QString line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
    const QString trimmed = TrimText(line);
    // A header is recognised after trimming, so "  [Main]  " opens the section "Main".
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
      const QString name = TrimText(trimmed.mid(1, trimmed.size() - 2));
      // A header that repeats an earlier section reopens it, and its later keys merge into that
      // section.
      current = FindSection(name);
      if (current == nullptr) {
        FSections.append(TSection{name, {}, {}});
        current = &FSections.last();
      }
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const bool isComment = trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
    // Lines before any header, lines without '=', and lines starting with ';' or '#' are kept as
    // they were; blank lines are dropped here.
    if (current == nullptr || eq < 0 || isComment) {
      if (!trimmed.isEmpty())
        (current ? current->Comments : FPreamble).append(line);
      continue;
    }
    // Only the key is trimmed: "a = b=c" gives key "a" and value " b=c", split at the first '='.
    // ReadString returns that value untrimmed.
    const QString key = TrimText(line.left(eq));
    // A line such as "=x" has no key and is dropped.
    if (key.isEmpty())
      continue;
    const QString value = line.mid(eq + 1);
    bool replaced = false;
    for (TEntry &entry : current->Entries) {
      if (SameTextAscii(entry.Key, key)) {
        entry.Value = value; // the later line wins, as the file was last edited
        replaced = true;
        break;
      }
    }
    if (!replaced)
      current->Entries.append(TEntry{key, value});
  }
}

TIniFile::TSection *TIniFile::FindSection(const QString &ASection)
{
  for (TSection &section : FSections)
    if (SameTextAscii(section.Name, ASection))
      return &section;
  return nullptr;
}

const TIniFile::TSection *TIniFile::FindSection(const QString &ASection) const
{
  // The const overload reuses the mutable search and hands back the result as const.
  return const_cast<TIniFile *>(this)->FindSection(ASection);
}

const TIniFile::TEntry *TIniFile::FindEntry(const QString &ASection, const QString &AKey) const
{
  const TSection *section = FindSection(ASection);
  if (section == nullptr)
    return nullptr;
  for (const TEntry &entry : section->Entries)
    if (SameTextAscii(entry.Key, AKey))
      return &entry;
  return nullptr;
}

bool TIniFile::SectionExists(const QString &ASection) const { return FindSection(ASection) != nullptr; }

bool TIniFile::ValueExists(const QString &ASection, const QString &AKey) const
{
  return FindEntry(ASection, AKey) != nullptr;
}

QStringList TIniFile::ReadSection(const QString &ASection) const
{
  QStringList keys;
  if (const TSection *section = FindSection(ASection))
    for (const TEntry &entry : section->Entries)
      keys.append(entry.Key);
  return keys;
}

QString TIniFile::ReadString(const QString &ASection, const QString &AKey, const QString &ADefault) const
{
  const TEntry *entry = FindEntry(ASection, AKey);
  return entry ? entry->Value : ADefault;
}

int TIniFile::ReadInteger(const QString &ASection, const QString &AKey, int ADefault) const
{
  const TEntry *entry = FindEntry(ASection, AKey);
  return entry ? StrToIntDef(TrimText(entry->Value), ADefault) : ADefault;
}

bool TIniFile::ReadBool(const QString &ASection, const QString &AKey, bool ADefault) const
{
  const TEntry *entry = FindEntry(ASection, AKey);
  if (entry == nullptr)
    return ADefault;
  const QString value = TrimText(entry->Value);
  int number = 0;
  // An integer is tried first, so "0" is false and "2" is true; next come true/yes and false/no in
  // any ASCII case; any other text, such as "on", gives ADefault.
  if (TryStrToIntStrict(value, number))
    return number != 0;
  if (SameTextAscii(value, QStringLiteral("true")) || SameTextAscii(value, QStringLiteral("yes")))
    return true;
  if (SameTextAscii(value, QStringLiteral("false")) || SameTextAscii(value, QStringLiteral("no")))
    return false;
  return ADefault;
}

double TIniFile::ReadFloat(const QString &ASection, const QString &AKey, double ADefault) const
{
  const TEntry *entry = FindEntry(ASection, AKey);
  return entry ? StrToFloatDotDef(TrimText(entry->Value), ADefault) : ADefault;
}

void TIniFile::WriteString(const QString &ASection, const QString &AKey, const QString &AValue)
{
  // A value is one line of the file: line breaks inside it would split it.
  QString value = AValue;
  // Each break becomes one space, so "a\r\nb" is stored as "a  b".
  value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  TSection *section = FindSection(ASection);
  if (section == nullptr) {
    // A new section is appended after all existing ones, which keeps their file order.
    FSections.append(TSection{ASection, {}, {}});
    section = &FSections.last();
  }
  for (TEntry &entry : section->Entries) {
    if (SameTextAscii(entry.Key, AKey)) {
      // The stored key keeps its first spelling; only the value changes.
      entry.Value = value;
      return;
    }
  }
  section->Entries.append(TEntry{AKey, value});
}

void TIniFile::WriteInteger(const QString &ASection, const QString &AKey, int AValue)
{
  WriteString(ASection, AKey, QString::number(AValue));
}

void TIniFile::WriteBool(const QString &ASection, const QString &AKey, bool AValue)
{
  WriteString(ASection, AKey, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString &ASection, const QString &AKey, double AValue)
{
  WriteString(ASection, AKey, FloatToStrDot(AValue));
}

void TIniFile::DeleteKey(const QString &ASection, const QString &AKey)
{
  if (TSection *section = FindSection(ASection))
    section->Entries.removeIf([&](const TEntry &e) { return SameTextAscii(e.Key, AKey); });
}

void TIniFile::EraseSection(const QString &ASection)
{
  // Every section of that name is removed, along with its entries and kept lines.
  FSections.removeIf([&](const TSection &s) { return SameTextAscii(s.Name, ASection); });
}

void TIniFile::UpdateFile()
{
  QByteArray out;
  for (const QString &line : FPreamble)
    out += line.toUtf8() + '\n';
  for (const TSection &section : FSections) {
    // A blank line separates sections; none comes before the first section when there is no
    // preamble.
    if (!out.isEmpty())
      out += '\n';
    // Entries are written as Key=Value with nothing added around the '='.
    out += '[' + section.Name.toUtf8() + "]\n";
    for (const QString &line : section.Comments)
      out += line.toUtf8() + '\n';
    for (const TEntry &entry : section.Entries)
      out += entry.Key.toUtf8() + '=' + entry.Value.toUtf8() + '\n';
  }
  // A folder that cannot be created shows up as a failure to open below.
  QDir().mkpath(QFileInfo(FFileName).absolutePath());
  QSaveFile file(FFileName);
  // fail always throws, so each check below stops the save there; an uncommitted QSaveFile
  // discards its temporary file.
  const auto fail = [&](const QString &AReason) {
    throw ETarvoError(QStringLiteral("Could not save the settings file %1: %2").arg(FFileName, AReason));
  };
  if (!file.open(QIODevice::WriteOnly))
    fail(file.errorString());
  // Restrict the temporary file before anything is written into it.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(out) != out.size())
    fail(file.errorString());
  // commit moves the temporary file over FFileName; until then the old file stays as it was.
  if (!file.commit())
    fail(file.errorString());
  // The mode is set again on the final path after the rename.
  QFile::setPermissions(FFileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  FFileExisted = true;
}

} // namespace tarvo
