#include "uUserAuth.h"

#include "uAppPaths.h"
#include "uIniFile.h"
#include "uLogger.h"
#include "uStationSchema.h"
#include "uTextUtils.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>

namespace tarvo {

namespace {

const QString PBKDF2_PREFIX = QStringLiteral("pbkdf2-sha256:");
constexpr int SALT_BYTES = 16;
constexpr int KEY_BYTES = 32;
// Stored hashes name their own cost; one beyond this bound is refused rather than run.
constexpr int MAX_HASH_ITERATIONS = 10000000;

std::atomic<quint64> GKeyDerivations{0};

QByteArray DeriveKey(const QString &APassword, const QByteArray &ASalt, int AIterations)
{
  GKeyDerivations.fetch_add(1, std::memory_order_relaxed);
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, APassword.toUtf8(), ASalt, AIterations,
                                            KEY_BYTES);
}

// A stored value that is neither of the hashed forms nor of a foreign scheme: a password an
// older version kept as plain text (blanks around it are not part of it).
bool IsPlainTextPassword(const QString &AStored)
{
  const QString stored = TrimText(AStored);
  return !stored.isEmpty() && !stored.startsWith(PBKDF2_PREFIX) && !StartsTextAscii(QStringLiteral("md5:"), stored) &&
         !stored.startsWith(QLatin1Char('$'));
}

// Replaces every plain-text password by its salted hash; the log says how many.
void HashPlainTextPasswords(TDbConnection &AConn)
{
  QList<QPair<int, QString>> plain;
  {
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT id, password_hash FROM users WHERE password_hash NOT LIKE 'pbkdf2-sha256:%'"));
    while (query.Next())
      if (IsPlainTextPassword(query.AsString(1)))
        plain.append({query.AsInt(0), query.AsString(1)});
  }
  for (const auto &[id, stored] : plain)
    // Only the value read is replaced: a password changed meanwhile stays as it was changed.
    AConn.Exec(QStringLiteral("UPDATE users SET password_hash = :p WHERE id = :id AND password_hash = :old"),
               {{QStringLiteral(":p"), HashUserPassword(TrimText(stored))},
                {QStringLiteral(":id"), id},
                {QStringLiteral(":old"), stored}});
  if (!plain.isEmpty())
    LogInfo(QStringLiteral("app"), QStringLiteral("Replaced %1 password(s) stored as plain text by their salted hash.")
                                       .arg(plain.size()));
}

// Compares without stopping at the first difference, so the time taken tells nothing about
// how much of a guess was right.
bool SameBytes(const QByteArray &A, const QByteArray &B)
{
  if (A.size() != B.size())
    return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < A.size(); ++i)
    diff |= static_cast<unsigned char>(A[i] ^ B[i]);
  return diff == 0;
}

bool MatchesPbkdf2(const QString &APassword, const QString &AStored)
{
  const QStringList parts = AStored.mid(PBKDF2_PREFIX.size()).split(QLatin1Char(':'));
  if (parts.size() != 3)
    return false;
  int iterations = 0;
  if (!TryStrToIntStrict(parts[0], iterations) || iterations < 1 || iterations > MAX_HASH_ITERATIONS)
    return false;
  const auto salt = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const auto key = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != KEY_BYTES)
    return false;
  return SameBytes(DeriveKey(APassword, salt.decoded, iterations), key.decoded);
}

} // namespace

QString HashUserPassword(const QString &APassword)
{
  QByteArray salt(SALT_BYTES, Qt::Uninitialized);
  QRandomGenerator::system()->generate(salt.begin(), salt.end());
  return PBKDF2_PREFIX + QString::number(PASSWORD_HASH_ITERATIONS) + QLatin1Char(':') +
         QString::fromLatin1(salt.toBase64()) + QLatin1Char(':') +
         QString::fromLatin1(DeriveKey(APassword, salt, PASSWORD_HASH_ITERATIONS).toBase64());
}

QString LegacyPasswordSalt()
{
  const TIniFile ini(AppSettingsFileName());
  return ini.ReadString(USERS_SECTION, QStringLiteral("LegacyPasswordSalt"), DEFAULT_LEGACY_PASSWORD_SALT);
}

QString LegacyPasswordHash(const QString &APassword)
{
  const QByteArray digest =
      QCryptographicHash::hash((LegacyPasswordSalt() + APassword).toUtf8(), QCryptographicHash::Md5);
  return QStringLiteral("md5:") + QString::fromLatin1(digest.toHex());
}

bool PasswordMatches(const QString &APassword, const QString &AStoredHash)
{
  const QString stored = TrimText(AStoredHash);
  if (stored.startsWith(PBKDF2_PREFIX))
    return MatchesPbkdf2(APassword, stored);
  if (StartsTextAscii(QStringLiteral("md5:"), stored))
    return SameBytes(AsciiLower(stored).toUtf8(), LegacyPasswordHash(APassword).toUtf8());
  if (stored.startsWith(QLatin1Char('$')))
    return false; // other schemes are never accepted
  return SameBytes(stored.toUtf8(), APassword.toUtf8());
}

bool PasswordHashIsCurrent(const QString &AStoredHash) { return TrimText(AStoredHash).startsWith(PBKDF2_PREFIX); }

void EnsureUserSchema(TDbConnection &AConn)
{
  EnableDatabaseForeignKeys(AConn);
  const QString suffix = SqlTableSuffix(AConn);
  AConn.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS roles (id INTEGER PRIMARY KEY, "
                            "role_name VARCHAR(32) NOT NULL UNIQUE)") +
             suffix);
  // A user's name is compared exactly by the database, as the station's record names are
  // (EXACT_TEXT_COLLATION); the program's own rule finds a name in any letter case.
  const QString nameType = QStringLiteral("VARCHAR(%1)").arg(USER_NAME_MAX_LENGTH) +
                           (AConn.IsMySQL() ? QStringLiteral(" CHARACTER SET utf8mb4 COLLATE ") + EXACT_TEXT_COLLATION
                                            : QString()) +
                           QStringLiteral(" NOT NULL");
  AConn.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS users (") + SqlAutoIdColumn(AConn) +
             QStringLiteral(", username ") + nameType +
             QStringLiteral(" UNIQUE, password_hash VARCHAR(255) NOT NULL, "
                            "role_id INTEGER NOT NULL, FOREIGN KEY (role_id) REFERENCES roles(id))") +
             suffix);
  if (AConn.IsMySQL() &&
      QuerySingleInt(AConn, QStringLiteral("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = "
                                           "DATABASE() AND table_name = 'users' AND column_name = 'username' AND "
                                           "collation_name <> :c"),
                     {{QStringLiteral(":c"), EXACT_TEXT_COLLATION}}) > 0)
    AConn.Exec(QStringLiteral("ALTER TABLE users MODIFY username ") + nameType);
  const QString insert = SqlInsertIgnore(AConn);
  AConn.Exec(insert + QStringLiteral(" INTO roles (id, role_name) VALUES (1, 'admin')"));
  AConn.Exec(insert + QStringLiteral(" INTO roles (id, role_name) VALUES (2, 'standard')"));
  // The two names are restored whatever was changed by hand.
  AConn.Exec(QStringLiteral("UPDATE roles SET role_name = 'admin' WHERE id = 1"));
  AConn.Exec(QStringLiteral("UPDATE roles SET role_name = 'standard' WHERE id = 2"));
  HashPlainTextPasswords(AConn);
  AConn.Commit();
}

bool UserDatabaseHasUsers()
{
  TDbConnection conn = OpenConfiguredDatabase();
  EnsureUserSchema(conn);
  return QuerySingleInt(conn, QStringLiteral("SELECT COUNT(*) FROM users")) > 0;
}

int RoleIDFromName(TDbConnection &AConn, const QString &ARoleName)
{
  QString name = AsciiLower(TrimText(ARoleName));
  if (name != USER_ROLE_ADMIN)
    name = USER_ROLE_STANDARD;
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT id FROM roles WHERE lower(role_name) = :r LIMIT 1"), {{QStringLiteral(":r"), name}});
  return query.Next() ? query.AsInt(0, 2) : 2;
}

namespace {

// The user a typed name means: the one named exactly so, else the only one whose name is the
// same in any letter case (SameNameInAnyCase, on both engines); 0 for none, -1 when two or more
// share it that way and which one is meant cannot be told.
int FindUserByName(TDbConnection &AConn, const QString &AName)
{
  const QString name = TrimText(AName);
  int found = 0;
  int matches = 0;
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT id, username FROM users ORDER BY id"));
  while (query.Next()) {
    const QString stored = query.AsString(1);
    if (stored == name)
      return query.AsInt(0);
    if (SameNameInAnyCase(TrimText(stored), name)) {
      found = query.AsInt(0);
      ++matches;
    }
  }
  return matches > 1 ? -1 : found;
}

bool CheckLogin(TDbConnection &AConn, const QString &AUser, const QString &APass, QString &ARole)
{
  if (QuerySingleInt(AConn, QStringLiteral("SELECT COUNT(*) FROM users")) == 0) {
    // The first login of a station makes its administrator.
    AConn.Exec(QStringLiteral("INSERT INTO users (username, password_hash, role_id) VALUES (:u, :p, 1)"),
               {{QStringLiteral(":u"), AUser}, {QStringLiteral(":p"), HashUserPassword(APass)}});
    AConn.Commit();
    ARole = USER_ROLE_ADMIN;
    return true;
  }

  const int userID = FindUserByName(AConn, AUser);
  if (userID < 0) {
    // Two accounts that differ only in letter case, neither named as typed.
    LogWarn(QStringLiteral("app"),
            QStringLiteral("Login refused: more than one user is named \"%1\" when letter case is ignored.")
                .arg(TrimText(AUser)));
    return false;
  }
  if (userID == 0)
    return false;
  QString storedHash;
  QString roleName;
  {
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT u.password_hash, r.role_name FROM users u "
                              "LEFT JOIN roles r ON r.id = u.role_id WHERE u.id = :id"),
               {{QStringLiteral(":id"), userID}});
    if (!query.Next())
      return false;
    storedHash = query.AsString(QStringLiteral("password_hash"));
    roleName = query.AsString(QStringLiteral("role_name"));
  }
  if (!PasswordMatches(APass, storedHash))
    return false;
  ARole = AsciiLower(TrimText(roleName));
  if (!PasswordHashIsCurrent(storedHash)) {
    AConn.Exec(QStringLiteral("UPDATE users SET password_hash = :p WHERE id = :id"),
               {{QStringLiteral(":p"), HashUserPassword(APass)}, {QStringLiteral(":id"), userID}});
    AConn.Commit();
  }
  return true;
}

} // namespace

bool ValidateLogin(const QString &AUser, const QString &APass, QString &ARole)
{
  ARole = USER_ROLE_STANDARD;
  if (TrimText(AUser).isEmpty() || APass.isEmpty())
    return false;
  TDbConnection conn = OpenConfiguredDatabase();
  EnsureUserSchema(conn);
  const quint64 derivationsBefore = PasswordKeyDerivationCount();
  const bool accepted = CheckLogin(conn, AUser, APass, ARole);
  // Every answer costs one key derivation, so the time a refusal takes does not tell whether
  // the name exists (or holds an older kind of hash).
  if (PasswordKeyDerivationCount() == derivationsBefore)
    DeriveKey(APass, QByteArray(SALT_BYTES, '\0'), PASSWORD_HASH_ITERATIONS);
  return accepted;
}

quint64 PasswordKeyDerivationCount() { return GKeyDerivations.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------------------------
// Administration of users

QString StoredUserRole(TDbConnection &AConn, int &AUserID, const QString &AUserName)
{
  if (AUserID < 1)
    AUserID = std::max(0, FindUserByName(AConn, AUserName));
  if (AUserID < 1)
    return QString();
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT r.role_name FROM users u LEFT JOIN roles r ON r.id = u.role_id WHERE u.id = :id"),
             {{QStringLiteral(":id"), AUserID}});
  return query.Next() ? AsciiLower(TrimText(query.AsString(0))) : QString();
}

QList<TUserListRow> ListUsers(TDbConnection &AConn)
{
  QList<TUserListRow> rows;
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT u.id, u.username, lower(r.role_name) AS role_name FROM users u "
                            "LEFT JOIN roles r ON r.id = u.role_id ORDER BY lower(u.username), u.id"));
  while (query.Next())
    rows.append({query.AsInt(QStringLiteral("id")), query.AsString(QStringLiteral("username")),
                 query.AsString(QStringLiteral("role_name"))});
  return rows;
}

int AdminUserCount(TDbConnection &AConn)
{
  return QuerySingleInt(AConn, QStringLiteral("SELECT COUNT(*) AS c FROM users u INNER JOIN roles r ON r.id = u.role_id "
                                              "WHERE lower(r.role_name) = 'admin'"));
}

bool UserIsAdmin(TDbConnection &AConn, int AUserID)
{
  return QuerySingleInt(AConn,
                        QStringLiteral("SELECT COUNT(*) FROM users u INNER JOIN roles r ON r.id = u.role_id "
                                       "WHERE u.id = :id AND lower(r.role_name) = 'admin'"),
                        {{QStringLiteral(":id"), AUserID}}) > 0;
}

bool WouldRemoveLastAdmin(TDbConnection &AConn, int AUserID)
{
  return UserIsAdmin(AConn, AUserID) && AdminUserCount(AConn) <= 1;
}

bool UserNameTaken(TDbConnection &AConn, const QString &AName, int AOwnID)
{
  // The login finds a user by name whatever the letter case, so no two users may share a
  // name that way.
  return NameTakenInAnyCase(AConn, QStringLiteral("users"), QStringLiteral("username"), TrimText(AName), AOwnID)
      .has_value();
}

void InsertUser(TDbConnection &AConn, const QString &AName, const QString &APassword, const QString &ARole)
{
  AConn.Exec(QStringLiteral("INSERT INTO users (username, password_hash, role_id) VALUES (:u, :p, :r)"),
             {{QStringLiteral(":u"), AName},
              {QStringLiteral(":p"), HashUserPassword(APassword)},
              {QStringLiteral(":r"), RoleIDFromName(AConn, ARole)}});
}

void UpdateUser(TDbConnection &AConn, int AUserID, const QString &AName, const QString &APassword, const QString &ARole)
{
  const int roleID = RoleIDFromName(AConn, ARole);
  if (APassword.isEmpty())
    AConn.Exec(QStringLiteral("UPDATE users SET username = :u, role_id = :r WHERE id = :id"),
               {{QStringLiteral(":u"), AName}, {QStringLiteral(":r"), roleID}, {QStringLiteral(":id"), AUserID}});
  else
    AConn.Exec(QStringLiteral("UPDATE users SET username = :u, password_hash = :p, role_id = :r WHERE id = :id"),
               {{QStringLiteral(":u"), AName},
                {QStringLiteral(":p"), HashUserPassword(APassword)},
                {QStringLiteral(":r"), roleID},
                {QStringLiteral(":id"), AUserID}});
}

void DeleteUser(TDbConnection &AConn, int AUserID)
{
  AConn.Exec(QStringLiteral("DELETE FROM users WHERE id = :id"), {{QStringLiteral(":id"), AUserID}});
}

} // namespace tarvo
