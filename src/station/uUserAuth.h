#pragma once
// Users, roles and the login check. Two roles: "admin" (user management and the database
// settings) and "standard". A station without users is set up by its first login, whose
// name and password become the administrator's.
//
// Passwords are stored as salted PBKDF2-HMAC-SHA256 ("pbkdf2-sha256:<iterations>:<salt>:<key>",
// base64). Rows of older versions hold "md5:" and the hex MD5 of a fixed salt text (the
// setting LegacyPasswordSalt of Tarvo.ini [Users]) followed by the password, or the password
// as plain text. A plain-text password is replaced by its salted hash as soon as the user
// tables are checked (EnsureUserSchema); an "md5:" one, whose password is not known, at that
// user's next login.

#include "uDatabaseConfig.h"

#include <QList>
#include <QString>

namespace tarvo {

inline const QString USER_ROLE_ADMIN = QStringLiteral("admin");
inline const QString USER_ROLE_STANDARD = QStringLiteral("standard");
inline const QString ADMIN_ONLY_USERS_MESSAGE = QStringLiteral("Only admin users can manage users.");
inline const QString ADMIN_ONLY_DATABASE_MESSAGE =
    QStringLiteral("Only admin users can change the database configuration.");
inline constexpr int USER_NAME_MAX_LENGTH = 255; // characters, as the users table holds them
inline const QString USERS_SECTION = QStringLiteral("Users");
inline const QString DEFAULT_LEGACY_PASSWORD_SALT = QStringLiteral("DADAR-PLAN|");
inline constexpr int PASSWORD_HASH_ITERATIONS = 100000;

// A new salted hash of the password exactly as typed (a fresh salt every call).
QString HashUserPassword(const QString &APassword);
// The old "md5:" form with the configured salt text.
QString LegacyPasswordHash(const QString &APassword);
QString LegacyPasswordSalt();
// True when APassword matches the stored value (salted, "md5:" or plain text; blanks around
// the stored value are ignored, a value beginning with "$" never matches).
bool PasswordMatches(const QString &APassword, const QString &AStoredHash);
// True when the stored value is already in the salted form.
bool PasswordHashIsCurrent(const QString &AStoredHash);

// Creates the roles and users tables on the caller's connection, restores the two role names,
// hashes passwords stored as plain text and commits what is pending (the connection stays
// usable).
void EnsureUserSchema(TDbConnection &AConn);
bool UserDatabaseHasUsers();
// 1 for "admin" (any case, blanks ignored), else the id of "standard"; 2 when missing.
int RoleIDFromName(TDbConnection &AConn, const QString &ARoleName);
// Checks a login; ARole becomes the user's role in lower case ("" when the role row is
// missing). Refuses a name that matches more than one user when letter case is ignored.
// Every check that reaches the database runs one key derivation, whether the name exists or
// not. Throws on database errors.
bool ValidateLogin(const QString &AUser, const QString &APass, QString &ARole);
// How many password keys this process has derived (the slow part of a hash check).
quint64 PasswordKeyDerivationCount();

// The administration of users, on the caller's connection (the user manager's statements).
// Names are compared without regard to letter case, as the login looks them up.

// One user as listed: the role name in lower case, empty when the user's role row is missing.
struct TUserListRow {
  int ID = 0;
  QString UserName;
  QString Role;
};

// The role of a user as stored now, in lower case; "" when the user no longer exists or has no
// role. An AUserID of 0 is first looked up by AUserName (without regard to letter case; it
// stays 0 when no user, or more than one, has that name).
QString StoredUserRole(TDbConnection &AConn, int &AUserID, const QString &AUserName);

// Every user, sorted by name without regard to letter case.
QList<TUserListRow> ListUsers(TDbConnection &AConn);
// Users whose role is "admin".
int AdminUserCount(TDbConnection &AConn);
// Whether the user's role, as stored now, is "admin".
bool UserIsAdmin(TDbConnection &AConn, int AUserID);
// Whether demoting or deleting the user would leave the station without an administrator;
// read from the rows as stored now, not from a list that may be older.
bool WouldRemoveLastAdmin(TDbConnection &AConn, int AUserID);
// Whether a user other than AOwnID has the name.
bool UserNameTaken(TDbConnection &AConn, const QString &AName, int AOwnID);
// A new user with the salted hash of APassword and the role (see RoleIDFromName).
void InsertUser(TDbConnection &AConn, const QString &AName, const QString &APassword, const QString &ARole);
// Renames the user and sets the role; an empty APassword keeps the stored hash.
void UpdateUser(TDbConnection &AConn, int AUserID, const QString &AName, const QString &APassword,
                const QString &ARole);
void DeleteUser(TDbConnection &AConn, int AUserID);

} // namespace tarvo
