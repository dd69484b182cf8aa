// labels: db mariadb
// Password hashes, the user and role tables and the login check, on both engines.

#include "StationDbFixture.h"
#include "uAppPaths.h"
#include "uErrors.h"
#include "uIniFile.h"
#include "uUserAuth.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Lower-case hex of the MD5 of the UTF-8 bytes, computed here without the code under test, so the
// old form is checked against a hash built independently.
QString Md5Hex(const QString &AText)
{
  return QString::fromLatin1(QCryptographicHash::hash(AText.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

TEST(PasswordHash, NewHashesAreSaltedAndVerifyOnlyTheExactPassword)
{
  TScopedDataRoot root;
  const QString first = HashUserPassword(QStringLiteral("Secret 1"));
  const QString second = HashUserPassword(QStringLiteral("Secret 1"));
  // The same password hashed twice must give different stored values.
  EXPECT_NE(first, second); // a fresh salt every time
  // New values must not begin with '$', which the table of older forms below treats as a scheme
  // that never matches.
  EXPECT_FALSE(first.startsWith(QLatin1Char('$')));
  EXPECT_TRUE(PasswordHashIsCurrent(first));
  EXPECT_TRUE(PasswordMatches(QStringLiteral("Secret 1"), first));
  // Blanks around the stored value are ignored. The typed password is compared exactly, so a
  // changed case or a trailing blank (the next two checks) fails.
  EXPECT_TRUE(PasswordMatches(QStringLiteral("Secret 1"), QStringLiteral("  ") + second + QStringLiteral(" ")));
  EXPECT_FALSE(PasswordMatches(QStringLiteral("secret 1"), first));
  EXPECT_FALSE(PasswordMatches(QStringLiteral("Secret 1 "), first));
  // A damaged stored hash never matches and never throws.
  QString damaged = first;
  // Cutting four characters off the end must give a plain false, not an exception.
  damaged.chop(4);
  EXPECT_FALSE(PasswordMatches(QStringLiteral("Secret 1"), damaged));
  // A hand-made value that does not verify must also return false.
  EXPECT_FALSE(PasswordMatches(QStringLiteral("Secret 1"), QStringLiteral("pbkdf2-sha256:999999999:AAAA:BBBB")));
}

TEST(PasswordHash, OlderFormsStillVerify)
{
  TScopedDataRoot root;
  // The old form is "md5:" followed by the MD5 hex of a fixed salt text placed directly before the
  // password; the blank inside the password is kept.
  const QString legacy = QStringLiteral("md5:") + Md5Hex(QStringLiteral("DADAR-PLAN|pa ss"));
  EXPECT_EQ(LegacyPasswordHash(QStringLiteral("pa ss")), legacy);
  const struct {
    const char *Password;
    QString Stored;
    bool Matches;
  } cases[] = {
      {"pa ss", legacy, true},
      {"pa ss", legacy.toUpper(), true}, // upper-case hex digits
      {"Pa ss", legacy, false},
      {"pa ss", QStringLiteral("$2y$10$abcdefghijklmnopqrstuv"), false}, // other schemes never match
      {"$2y$10$abc", QStringLiteral("$2y$10$abc"), false},
      {"plain", QStringLiteral("  plain  "), true}, // blanks around the stored value are ignored
      {" plain", QStringLiteral("plain"), false},   // blanks in the typed password are not
      {"   ", QStringLiteral("   "), false},        // a stored value of blanks is empty
      {"", QStringLiteral(""), true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PasswordMatches(QString::fromUtf8(c.Password), c.Stored), c.Matches) << c.Password << " / "
                                                                                     << c.Stored.toStdString();
  // The old form still verifies but is not current, and that is what lets a successful login
  // replace it (see OldHashesLogInAndAreReplacedAtThatLogin).
  EXPECT_FALSE(PasswordHashIsCurrent(legacy));

  // The fixed salt text of the old form is a setting.
  TIniFile ini(AppSettingsFileName());
  // The salt is read from the settings file each time a password is checked. After "OTHER|" is
  // written, the hash built with the default salt stops matching and one built with the new salt
  // matches.
  ini.WriteString(USERS_SECTION, QStringLiteral("LegacyPasswordSalt"), QStringLiteral("OTHER|"));
  ini.UpdateFile();
  EXPECT_FALSE(PasswordMatches(QStringLiteral("pa ss"), legacy));
  EXPECT_TRUE(PasswordMatches(QStringLiteral("pa ss"), QStringLiteral("md5:") + Md5Hex(QStringLiteral("OTHER|pa ss"))));
}

namespace {

class UserLogin : public TStationDbTest {
protected:
  // Opens its own connection, makes sure the tables exist, stores AStored exactly as given (plain
  // text included) and commits, so the code under test sees the row through its own connection.
  void InsertUser(const QString &AName, const QString &AStored, int ARoleID)
  {
    TDbConnection db = Open();
    EnsureUserSchema(db);
    db.Exec(QStringLiteral("INSERT INTO users (username, password_hash, role_id) VALUES (:u, :p, :r)"),
            {{QStringLiteral(":u"), AName}, {QStringLiteral(":p"), AStored}, {QStringLiteral(":r"), ARoleID}});
    db.Commit();
  }

  QString StoredHash(const QString &AName)
  {
    TDbConnection db = Open();
    TDbQuery query(db, QStringLiteral("SELECT password_hash FROM users WHERE username = :u"));
    query.Bind(QStringLiteral(":u"), AName).Exec();
    return query.Next() ? query.AsString(0) : QStringLiteral("<none>");
  }
};

} // namespace

TEST_P(UserLogin, FirstLoginMakesTheAdministratorThenLoginsAreChecked)
{
  // With an empty table, the first login is accepted and creates the user as admin. The password
  // is stored in the current form with its blanks kept.
  EXPECT_FALSE(UserDatabaseHasUsers());
  QString role;
  ASSERT_TRUE(ValidateLogin(QStringLiteral("Anna"), QStringLiteral(" pw "), role));
  EXPECT_EQ(role, QStringLiteral("admin"));
  EXPECT_TRUE(UserDatabaseHasUsers());
  const QString stored = StoredHash(QStringLiteral("Anna"));
  EXPECT_TRUE(PasswordHashIsCurrent(stored));
  EXPECT_TRUE(PasswordMatches(QStringLiteral(" pw "), stored));

  const struct {
    const char *User;
    const char *Password;
    bool Accepted;
  } attempts[] = {{"Anna", " pw ", true}, {"aNNA", " pw ", true}, {"Anna", " PW ", false},
                  {"Anna", "pw", false},  {"Bert", " pw ", false}, {"Anna", "", false}, {"  ", " pw ", false}};
  for (const auto &a : attempts) {
    // The role is reset before each attempt to show that ValidateLogin writes it on every answer:
    // "admin" on success, "standard" on refusal. The name match ignores case ("aNNA") but the
    // password match does not.
    role = QStringLiteral("?");
    EXPECT_EQ(ValidateLogin(QString::fromUtf8(a.User), QString::fromUtf8(a.Password), role), a.Accepted)
        << a.User << "/" << a.Password;
    EXPECT_EQ(role, a.Accepted ? QStringLiteral("admin") : QStringLiteral("standard"));
  }
  TDbConnection db = Open();
  // None of the refused attempts added a user.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM users")), 1);
}

TEST_P(UserLogin, EmptyNameOrPasswordNeverTouchesTheDatabase)
{
  QString role;
  EXPECT_FALSE(ValidateLogin(QStringLiteral("   "), QStringLiteral("x"), role));
  EXPECT_FALSE(ValidateLogin(QStringLiteral("Anna"), QString(), role));
  TDbConnection db = Open();
  // A blank name or a null password is refused before any schema work, so the users table was
  // never created.
  EXPECT_FALSE(TableExists(db, QStringLiteral("users")));
}

TEST_P(UserLogin, OldHashesLogInAndAreReplacedAtThatLogin)
{
  // Role 1 reads back as admin and role 2 as standard.
  InsertUser(QStringLiteral("Anna"), LegacyPasswordHash(QStringLiteral("one")), 1);
  InsertUser(QStringLiteral("Bert"), QStringLiteral("two"), 2);
  QString role;
  EXPECT_FALSE(ValidateLogin(QStringLiteral("Anna"), QStringLiteral("wrong"), role));
  // A wrong password leaves the old value untouched; only a correct login rewrites it in the
  // current form.
  EXPECT_EQ(StoredHash(QStringLiteral("Anna")), LegacyPasswordHash(QStringLiteral("one"))); // untouched
  EXPECT_TRUE(ValidateLogin(QStringLiteral("anna"), QStringLiteral("one"), role));
  EXPECT_EQ(role, QStringLiteral("admin"));
  EXPECT_TRUE(ValidateLogin(QStringLiteral("Bert"), QStringLiteral("two"), role));
  EXPECT_EQ(role, QStringLiteral("standard"));
  for (const QString &name : {QStringLiteral("Anna"), QStringLiteral("Bert")})
    EXPECT_TRUE(PasswordHashIsCurrent(StoredHash(name))) << name.toStdString();
  // And they keep working in the new form.
  EXPECT_TRUE(ValidateLogin(QStringLiteral("Anna"), QStringLiteral("one"), role));
  EXPECT_TRUE(ValidateLogin(QStringLiteral("Bert"), QStringLiteral("two"), role));
}

TEST_P(UserLogin, PlainTextPasswordsAreHashedByTheTableCheckWithoutALogin)
{
  InsertUser(QStringLiteral("Carl"), LegacyPasswordHash(QStringLiteral("three")), 2);
  // Plain text is converted by UserDatabaseHasUsers itself. " two " is stored, and afterwards the
  // hash matches "two", so the plain value is trimmed before it is hashed.
  InsertUser(QStringLiteral("Bert"), QStringLiteral(" two "), 2);
  EXPECT_EQ(StoredHash(QStringLiteral("Bert")), QStringLiteral(" two "));
  EXPECT_TRUE(UserDatabaseHasUsers()); // what the login window asks as it opens
  const QString bert = StoredHash(QStringLiteral("Bert"));
  EXPECT_TRUE(PasswordHashIsCurrent(bert));
  EXPECT_TRUE(PasswordMatches(QStringLiteral("two"), bert));
  // An old hash cannot be turned into the new form without the password: it waits for a login.
  EXPECT_EQ(StoredHash(QStringLiteral("Carl")), LegacyPasswordHash(QStringLiteral("three")));
}

TEST_P(UserLogin, EveryAnswerCostsOneKeyDerivationWhetherTheNameExistsOrNot)
{
  InsertUser(QStringLiteral("Anna"), HashUserPassword(QStringLiteral("one")), 1);
  InsertUser(QStringLiteral("Carl"), LegacyPasswordHash(QStringLiteral("three")), 2);
  const struct {
    const char *User;
    const char *Password;
    bool Accepted;
  } attempts[] = {{"Nobody", "one", false}, {"Anna", "wrong", false}, {"Anna", "one", true},
                  {"Carl", "wrong", false}, {"Carl", "three", true}};
  for (const auto &a : attempts) {
    const quint64 before = PasswordKeyDerivationCount();
    QString role;
    EXPECT_EQ(ValidateLogin(QString::fromUtf8(a.User), QString::fromUtf8(a.Password), role), a.Accepted) << a.User;
    // Every answer costs exactly one derivation: an unknown name, a wrong or right password, a
    // current or an old form. So the cost of a refusal does not show whether the name exists.
    EXPECT_EQ(PasswordKeyDerivationCount() - before, 1u) << a.User << "/" << a.Password;
  }
}

TEST_P(UserLogin, NamesThatDifferOnlyInCaseAreRefused)
{
  InsertUser(QStringLiteral("Anna"), QStringLiteral("one"), 1);
  // Both engines' keys compare names exactly (the user window refuses such a twin in words);
  // a pair stored by hand or by an older version is told apart only by the exact name.
  InsertUser(QStringLiteral("ANNA"), QStringLiteral("two"), 2);
  QString role;
  // With two matching rows neither is picked at random.
  EXPECT_FALSE(ValidateLogin(QStringLiteral("anna"), QStringLiteral("one"), role));
  EXPECT_FALSE(ValidateLogin(QStringLiteral("anna"), QStringLiteral("two"), role));
  EXPECT_TRUE(ValidateLogin(QStringLiteral("ANNA"), QStringLiteral("two"), role));
  EXPECT_TRUE(ValidateLogin(QStringLiteral("Anna"), QStringLiteral("one"), role));
}

TEST_P(UserLogin, RolesAreRepairedAndLookedUpByName)
{
  {
    TDbConnection db = Open();
    EnsureUserSchema(db);
    // Damages role 1 by renaming it; the inner scope closes this connection before the next one
    // opens.
    db.Exec(QStringLiteral("UPDATE roles SET role_name = 'boss' WHERE id = 1"));
    db.Commit();
  }
  TDbConnection db = Open();
  EnsureUserSchema(db);
  // EnsureUserSchema has put the name "admin" back on id 1.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM roles WHERE role_name = 'admin' AND id = 1")), 1);
  const struct {
    const char *Name;
    int ID;
  } cases[] = {{"admin", 1}, {" ADMIN ", 1}, {"standard", 2}, {"editor", 2}, {"", 2}};
  for (const auto &c : cases)
    EXPECT_EQ(RoleIDFromName(db, QString::fromUtf8(c.Name)), c.ID) << c.Name;
  // EnsureUserSchema commits what is pending and leaves the connection usable.
  db.Exec(QStringLiteral("INSERT INTO users (username, password_hash, role_id) VALUES ('Cleo', 'x', 2)"));
  EnsureUserSchema(db);
  db.Close();
  EXPECT_TRUE(UserDatabaseHasUsers());
}

TARVO_DB_TEST_SUITE(UserLogin);
