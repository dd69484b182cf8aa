#pragma once
// The modal "Populate Clocks" dialog: a date-time range and a Generate button that has the
// scheduling engine build the day log of that range. The build runs on a worker thread with
// its own database connection while the dialog waits, disabled and refusing to close, so the
// console's playback timer keeps the air going. A failed build is shown in the standard error
// box and the dialog stays open for another try.

#include "uEditorDialog.h"
#include "uPopulateClocks.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvo {

class TPopulateClocksForm : public TEditorDialog {
public:
  static constexpr int FORM_WIDTH = 500;
  static constexpr int FORM_HEIGHT = 250;

  // Builds the window proposing the rest of the day from the clock's next whole hour.
  // ABuild is the log build run on the worker thread; empty means the scheduling engine's.
  explicit TPopulateClocksForm(QWidget *AOwner = nullptr, TPopulateClocksModel::TBuildRunner ABuild = {});

  // Builds the range of the fields; closes with Accepted after a successful build.
  void GenerateClick();

  TDateTime RefreshDate() const { return FModel.RefreshDate(); }
  TPopulateClocksModel &Model() { return FModel; }

  QWidget *pnlMain = nullptr;
  QLabel *lblTitle = nullptr;
  QLabel *lblHint = nullptr;
  QLabel *lblFrom = nullptr;
  QLabel *lblTo = nullptr;
  // Typed as text, read when Generate is pressed.
  QLineEdit *deFromDate = nullptr;
  QLineEdit *teFromTime = nullptr;
  QLineEdit *deToDate = nullptr;
  QLineEdit *teToTime = nullptr;
  QPushButton *btnGenerate = nullptr;
  QPushButton *btnClose = nullptr;

private:
  void ReadFields();
  // Runs the build on a worker thread while this window waits, with the hourglass shown.
  TScheduleBuildSummary RunBuild(const TDateTime &AFrom, const TDateTime &ATo);

  TPopulateClocksModel FModel;
  TPopulateClocksModel::TBuildRunner FBuild;
};

// Sets ARefreshDate to zero, shows the dialog modally with AOwner as owner and frees it. True
// when a build changed the log (one that built rows closes the dialog; one that left its
// hours empty still replaced their rows), and then ARefreshDate is the first day of its range.
bool ExecutePopulateClocksDialog(QWidget *AOwner, TDateTime &ARefreshDate);

} // namespace tarvo
