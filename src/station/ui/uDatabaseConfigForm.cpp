/*
 * Runs a modal editor for the database settings. The constructor loads the stored settings into
 * FSettings, copies them into the controls and marks that state as stored in FUnsaved. Test and
 * Save first copy the controls back into FSettings through SaveFromControls, which refuses empty
 * or out-of-range fields, then try the connection on a worker through RunDatabaseWork. Save writes
 * the settings, marks them stored, sets up the schema and default clock data, and sets FChanged
 * for the opener. Close and Escape go through reject, which asks FUnsaved before closing.
 */
#include "uDatabaseConfigForm.h"

#include "uAppPaths.h"
#include "uDatabaseAction.h"
#include "uDatabaseProblem.h"
#include "uDateTime.h"
#include "uErrors.h"
#include "uExceptionGuard.h"
#include "uFieldEntry.h"
#include "uPrompter.h"
#include "uScreenFit.h"
#include "uStationSchema.h"
#include "uTextUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

namespace tarvo {

namespace {

// The starting and minimum size; the controls below use fixed positions sized for this.
constexpr int FORM_WIDTH = 760;
constexpr int FORM_HEIGHT = 560;
// Height of the bottom strip that holds the buttons; resizeEvent gives pnlMain everything above
// it.
constexpr int BUTTON_PANEL_HEIGHT = 58;

// The selectors match on object names, so the panels need setObjectName, and WA_StyledBackground,
// to get the dark background.
const QString DARK_STYLE = QStringLiteral(
    "QDialog, QWidget#pnlMain, QWidget#pnlButtons { background-color: #202020; }"
    "QLabel { color: #FFFFFF; }"
    "QLineEdit, QPlainTextEdit, QComboBox { background-color: #181818; color: #FFFFFF; }"
    "QLineEdit:disabled, QComboBox:disabled { color: #808080; }"
    "QLabel:disabled { color: #808080; }");

QLabel *MakeLabel(QWidget *AParent, const QString &AText, int ALeft, int ATop, int AWidth)
{
  auto *label = new QLabel(AText, AParent);
  label->setGeometry(ALeft, ATop, AWidth, 22);
  return label;
}

QLineEdit *MakeEdit(QWidget *AParent, int ALeft, int ATop, int AWidth)
{
  auto *edit = new QLineEdit(AParent);
  edit->setGeometry(ALeft, ATop, AWidth, 26);
  return edit;
}

// With auto-default off, Enter in a field presses none of these buttons.
QPushButton *MakeButton(QWidget *AParent, const QString &AText, int ALeft, int ATop, int AWidth, int AHeight)
{
  auto *button = new QPushButton(AText, AParent);
  button->setGeometry(ALeft, ATop, AWidth, AHeight);
  button->setAutoDefault(false);
  return button;
}

} // namespace

// FUnsaved receives StoreSettings as the action behind its "Save" choice, so that choice runs the
// same checks and connection test as the Save button.
TDatabaseConfigForm::TDatabaseConfigForm(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FUnsaved(this, QStringLiteral("Database Config"), QStringLiteral("Save"),
               [] { return QStringLiteral("The database settings have changes that are not saved."); },
               [this] { return StoreSettings(); })
{
  setWindowTitle(QStringLiteral("Database Config"));
  setModal(true);
  setMinimumSize(FORM_WIDTH, FORM_HEIGHT);
  resize(FORM_WIDTH, FORM_HEIGHT);
  FitWindowToScreen(this);
  QIcon icon = QApplication::windowIcon();
  LoadIconFromExeFolder(&icon);
  setWindowIcon(icon);
  setStyleSheet(DARK_STYLE);

  pnlMain = new QWidget(this);
  pnlMain->setObjectName(QStringLiteral("pnlMain"));
  pnlMain->setAttribute(Qt::WA_StyledBackground);

  lblTitle = MakeLabel(pnlMain, QStringLiteral("Database Config"), 18, 16, 400);
  QFont titleFont = lblTitle->font();
  titleFont.setPointSize(15);
  titleFont.setBold(true);
  lblTitle->setFont(titleFont);
  // Resizes the label to fit the larger bold font; the 400-pixel width from MakeLabel is not kept.
  lblTitle->adjustSize();

  lblEngine = MakeLabel(pnlMain, QStringLiteral("Database type"), 18, 62, 140);
  cmbEngine = new QComboBox(pnlMain);
  cmbEngine->setGeometry(170, 58, 180, 26);
  // Index 0 means SQLite and 1 means MySQL in LoadToControls, UpdateEngineVisibility and
  // SaveFromControls, so the order of these items must not change.
  cmbEngine->addItems({QStringLiteral("SQLite"), QStringLiteral("MySQL")});
  cmbEngine->setEditable(false);

  lblSQLitePath = MakeLabel(pnlMain, QStringLiteral("SQLite database"), 18, 108, 140);
  edtSQLitePath = MakeEdit(pnlMain, 170, 104, 460);
  btnBrowseSQLite = MakeButton(pnlMain, QStringLiteral("Browse"), 640, 103, 78, 28);

  lblMySQLHost = MakeLabel(pnlMain, QStringLiteral("MySQL host"), 18, 154, 140);
  edtMySQLHost = MakeEdit(pnlMain, 170, 150, 220);
  lblMySQLPort = MakeLabel(pnlMain, QStringLiteral("Port"), 410, 154, 50);
  edtMySQLPort = MakeEdit(pnlMain, 460, 150, 80);
  lblMySQLDatabase = MakeLabel(pnlMain, QStringLiteral("Database"), 18, 192, 140);
  edtMySQLDatabase = MakeEdit(pnlMain, 170, 188, 220);
  lblMySQLUser = MakeLabel(pnlMain, QStringLiteral("Username"), 18, 230, 140);
  edtMySQLUser = MakeEdit(pnlMain, 170, 226, 220);
  lblMySQLPassword = MakeLabel(pnlMain, QStringLiteral("Password"), 18, 268, 140);
  edtMySQLPassword = MakeEdit(pnlMain, 170, 264, 220);
  edtMySQLPassword->setEchoMode(QLineEdit::Password);

  memoStatus = new QPlainTextEdit(pnlMain);
  memoStatus->setGeometry(18, 320, 700, 130);
  memoStatus->setReadOnly(true);
  memoStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  pnlButtons = new QWidget(this);
  pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
  pnlButtons->setAttribute(Qt::WA_StyledBackground);
  btnTest = MakeButton(pnlButtons, QStringLiteral("Test"), 18, 14, 88, 30);
  btnSave = MakeButton(pnlButtons, QStringLiteral("Save"), 116, 14, 88, 30);
  btnClose = MakeButton(pnlButtons, QStringLiteral("Close"), 630, 14, 88, 30);

  // No exception may leave a slot: each handler reports its own failures.
  connect(cmbEngine, &QComboBox::currentIndexChanged, this, [this] { EngineChange(); });
  connect(btnBrowseSQLite, &QPushButton::clicked, this,
          [this] { GuardedCall(QString(), [this] { BrowseSQLiteClick(); }); });
  connect(btnTest, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { TestClick(); }); });
  connect(btnSave, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { SaveClick(); }); });
  // Close goes through reject, so unsaved edits are asked about there.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

  LoadDatabaseSettings(FSettings);
  LoadToControls();
  // Marks the state as stored only after the controls hold the loaded values, so filling the
  // controls does not count as an edit.
  FUnsaved.MarkStored();
}

void TDatabaseConfigForm::reject()
{
  // The dialog closes unless the answer is to stay open.
  if (FUnsaved.AskBeforeClose() != ccStayOpen)
    QDialog::reject();
}

void TDatabaseConfigForm::resizeEvent(QResizeEvent *AEvent)
{
  QDialog::resizeEvent(AEvent);
  // The layout is redone on every resize. At the starting 560-pixel height, pnlMain is 502 pixels
  // high and the buttons start at y 502. The controls inside keep fixed positions, so Close does
  // not move with the right edge.
  pnlMain->setGeometry(0, 0, width(), height() - BUTTON_PANEL_HEIGHT);
  pnlButtons->setGeometry(0, height() - BUTTON_PANEL_HEIGHT, width(), BUTTON_PANEL_HEIGHT);
}

void TDatabaseConfigForm::LoadToControls()
{
  {
    // Blocking currentIndexChanged keeps EngineChange from running here; UpdateEngineVisibility is
    // called once at the end instead.
    const QSignalBlocker block(cmbEngine);
    // Any engine other than deMySQL is shown as SQLite.
    cmbEngine->setCurrentIndex(FSettings.Engine == deMySQL ? 1 : 0);
  }
  edtSQLitePath->setText(FSettings.SQLitePath);
  edtMySQLHost->setText(FSettings.MySQLHost);
  edtMySQLPort->setText(QString::number(FSettings.MySQLPort));
  edtMySQLDatabase->setText(FSettings.MySQLDatabase);
  edtMySQLUser->setText(FSettings.MySQLUser);
  edtMySQLPassword->setText(FSettings.MySQLPassword);
  // Each reload clears earlier status lines and starts again with the current summary.
  memoStatus->clear();
  AppendStatus(QStringLiteral("Current: ") + DatabaseSettingsSummary(FSettings));
  UpdateEngineVisibility();
}

void TDatabaseConfigForm::UpdateEngineVisibility()
{
  // The other engine's controls are disabled, not hidden. Their values stay and are still saved.
  const bool mysql = cmbEngine->currentIndex() == 1;
  for (QWidget *control : {static_cast<QWidget *>(lblMySQLHost), static_cast<QWidget *>(edtMySQLHost),
                           static_cast<QWidget *>(lblMySQLPort), static_cast<QWidget *>(edtMySQLPort),
                           static_cast<QWidget *>(lblMySQLDatabase), static_cast<QWidget *>(edtMySQLDatabase),
                           static_cast<QWidget *>(lblMySQLUser), static_cast<QWidget *>(edtMySQLUser),
                           static_cast<QWidget *>(lblMySQLPassword), static_cast<QWidget *>(edtMySQLPassword)})
    control->setEnabled(mysql);
  for (QWidget *control : {static_cast<QWidget *>(lblSQLitePath), static_cast<QWidget *>(edtSQLitePath),
                           static_cast<QWidget *>(btnBrowseSQLite)})
    control->setEnabled(!mysql);
}

void TDatabaseConfigForm::EngineChange() { UpdateEngineVisibility(); }

bool TDatabaseConfigForm::SaveFromControls()
{
  // Works on a copy, so FSettings is untouched when a field is refused, and fields the form does
  // not show keep their values.
  TDatabaseSettings settings = FSettings;
  settings.Engine = cmbEngine->currentIndex() == 1 ? deMySQL : deSQLite;
  settings.SQLitePath = TrimText(edtSQLitePath->text());
  settings.MySQLHost = TrimText(edtMySQLHost->text());
  settings.MySQLDatabase = TrimText(edtMySQLDatabase->text());
  settings.MySQLUser = TrimText(edtMySQLUser->text());
  // The password is not trimmed, and neither it nor the user name has to be filled in.
  settings.MySQLPassword = edtMySQLPassword->text();
  // Every field is stored whichever engine is chosen, so each is taken as typed or refused:
  // the cleaning rules would otherwise put their defaults in place of these values unseen.
  if (settings.SQLitePath.isEmpty())
    return RefuseEntry(
        EmptyFieldMessage(QStringLiteral("The SQLite database file"),
                          QStringLiteral("Browse picks one; the usual file is %1.").arg(AppDatabaseFileName())));
  if (settings.MySQLHost.isEmpty())
    return RefuseEntry(EmptyFieldMessage(QStringLiteral("The MySQL host"),
                                         QStringLiteral("Enter the server's name or address, for example %1.")
                                             .arg(DEFAULT_MYSQL_HOST)));
  // Text that is not a whole number in range, such as "abc", is refused. Otherwise the parsed
  // value goes straight into settings.MySQLPort.
  if (!ReadWholeNumber(edtMySQLPort->text(), MIN_NETWORK_PORT, MAX_NETWORK_PORT, settings.MySQLPort))
    return RefuseEntry(WholeNumberRangeMessage(QStringLiteral("The MySQL port"), MIN_NETWORK_PORT, MAX_NETWORK_PORT));
  if (settings.MySQLDatabase.isEmpty())
    return RefuseEntry(EmptyFieldMessage(QStringLiteral("The MySQL database"),
                                         QStringLiteral("The usual one is %1.").arg(DEFAULT_MYSQL_DATABASE)));
  // Reached only when every check has passed.
  FSettings = settings;
  return true;
}

void TDatabaseConfigForm::AppendStatus(const QString &AText)
{
  // Each line starts with the clock time, for example "14:03:07  OK: …".
  memoStatus->appendPlainText(Now().ToQDateTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + AText);
}

void TDatabaseConfigForm::BrowseSQLiteClick()
{
  // A save-file dialog lets the user name a file that does not exist yet. It opens at the path
  // currently typed.
  QString fileName = Prompter().SaveFileName(QStringLiteral("SQLite database location"), edtSQLitePath->text(),
                                             QStringLiteral("SQLite database (*.db);;All files (*.*)"));
  // Cancelling leaves the field as it was.
  if (fileName.isEmpty())
    return;
  // ".db" is added only when the name has no suffix: "station" becomes "station.db", while
  // "station.sqlite" is kept as it is.
  if (QFileInfo(fileName).suffix().isEmpty())
    fileName += QStringLiteral(".db");
  // Only the field changes; FSettings takes the path at the next Test or Save.
  edtSQLitePath->setText(fileName);
}

namespace {

// The connection test waits off the console's thread: an unreachable server answers only
// after its time-out.
bool TestSettingsWaiting(const TDatabaseSettings &ASettings, QString &AMessage)
{
  // The lambda captures by reference. This holds because RunDatabaseWork returns the result only
  // once the work has ended.
  return RunDatabaseWork(QStringLiteral("test the connection"),
                         [&ASettings, &AMessage] { return TestDatabaseSettings(ASettings, AMessage); });
}

} // namespace

void TDatabaseConfigForm::TestClick()
{
  // Test also copies the fields into FSettings, so the values tested remain there even though they
  // are not saved.
  if (!SaveFromControls())
    return;
  QString message;
  const TDatabaseSettings copy = FSettings;
  if (TestSettingsWaiting(copy, message))
    AppendStatus(QStringLiteral("OK: ") + message);
  else
    AppendStatus(QStringLiteral("Failed: ") + message);
}

// The result is not needed: refusals and failures have already been reported.
void TDatabaseConfigForm::SaveClick() { StoreSettings(); }

bool TDatabaseConfigForm::StoreSettings()
{
  if (!SaveFromControls())
    return false;
  QString message;
  // A failed test is logged first. Answering No returns false before anything is written, but
  // FSettings already holds the new values.
  if (!TestSettingsWaiting(FSettings, message)) {
    AppendStatus(QStringLiteral("Failed: ") + message);
    if (!Prompter().AskYesNo(windowTitle(), QStringLiteral("Database connection failed. Save these settings anyway?")))
      return false;
  }
  // Writing comes before MarkStored, and both come before the schema check. A failing check
  // therefore leaves the settings saved and no longer counted as unsaved.
  SaveDatabaseSettings(FSettings);
  FUnsaved.MarkStored();
  try {
    // Runs only after the save, on the worker as the test does, so a slow server does not block
    // the window.
    RunDatabaseWork(QStringLiteral("check the schema"), [] {
      EnsureSchedulerSchema();
      EnsureDefaultClockData();
    });
    AppendStatus(QStringLiteral("Saved and schema checked."));
  } catch (const std::exception &E) {
    const QString text = TellDatabaseOpenProblem(QStringLiteral("Schema check after saving the database settings failed"), E);
    AppendStatus(QStringLiteral("Saved, but schema check failed: ") + text);
    Prompter().ShowError(QStringLiteral("Database settings were saved, but the schema check failed: ") + text);
  }
  // Set whether or not the schema check succeeded, so the opener learns that the settings file
  // changed.
  FChanged = true;
  return true;
}

} // namespace tarvo
