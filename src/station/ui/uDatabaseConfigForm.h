#pragma once
// The modal "Database Config" dialog: the administrator picks SQLite or MySQL and edits the
// connection settings, tests them, and saves them to Tarvo.ini; a save then creates or
// upgrades the schema and default data of the chosen database. The opener shows it with
// exec(), reads Changed() and frees it. Questions and file dialogs go through Prompter().

#include "uDatabaseConfig.h"
#include "uUnsavedWork.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tarvo {

class TDatabaseConfigForm : public QDialog {
public:
  explicit TDatabaseConfigForm(QWidget *AOwner = nullptr);

  // True once Save has stored settings (whether or not the schema check then succeeded).
  bool Changed() const { return FChanged; }
  const TDatabaseSettings &Settings() const { return FSettings; }

  void LoadToControls();
  void UpdateEngineVisibility();
  // Reads the controls into the settings being edited. A value the settings cannot take as
  // typed (a port that is no number from 1 to 65535, an empty host, database or SQLite file)
  // is refused with a sentence naming the field, and false comes back with nothing changed.
  bool SaveFromControls();
  void AppendStatus(const QString &AText);
  void EngineChange();
  void BrowseSQLiteClick();
  void TestClick();
  void SaveClick();
  // Close, Escape and the close box: settings edited and not saved are asked about first.
  void reject() override;

  QWidget *pnlMain = nullptr;
  QLabel *lblTitle = nullptr;
  QLabel *lblEngine = nullptr;
  QComboBox *cmbEngine = nullptr;
  QLabel *lblSQLitePath = nullptr;
  QLineEdit *edtSQLitePath = nullptr;
  QPushButton *btnBrowseSQLite = nullptr;
  QLabel *lblMySQLHost = nullptr;
  QLineEdit *edtMySQLHost = nullptr;
  QLabel *lblMySQLPort = nullptr;
  QLineEdit *edtMySQLPort = nullptr;
  QLabel *lblMySQLDatabase = nullptr;
  QLineEdit *edtMySQLDatabase = nullptr;
  QLabel *lblMySQLUser = nullptr;
  QLineEdit *edtMySQLUser = nullptr;
  QLabel *lblMySQLPassword = nullptr;
  QLineEdit *edtMySQLPassword = nullptr;
  QPlainTextEdit *memoStatus = nullptr;
  QWidget *pnlButtons = nullptr;
  QPushButton *btnTest = nullptr;
  QPushButton *btnSave = nullptr;
  QPushButton *btnClose = nullptr;

protected:
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  // Stores the settings as the fields give them; false when refused or not confirmed.
  bool StoreSettings();

  TDatabaseSettings FSettings;
  bool FChanged = false;
  TUnsavedWork FUnsaved;
};

} // namespace tarvo
