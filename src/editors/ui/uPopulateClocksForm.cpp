/*
 * Implements the Populate Clocks dialog: four text fields seeded from the model, a Generate button
 * and a Close button that rejects. Generate copies the fields into the model and hands its
 * Generate a callback into RunBuild. RunBuild shows the wait cursor and runs the build runner
 * through RunWhileWindowWaits, returning the summary it wrote. After exec,
 * ExecutePopulateClocksDialog reads the refresh date from the model, whether the dialog was
 * accepted or closed.
 */
#include "uPopulateClocksForm.h"

#include "uEditorWidgets.h"
#include "uExceptionGuard.h"
#include "uWaitForWorker.h"
#include "uscheduleengine.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <memory>

namespace tarvo {

namespace {

constexpr unsigned HINT_COLOR = 0xC0C0C0;
constexpr unsigned FIELD_COLOR = 0x303030;
constexpr int FIELD_TOP = 118;
constexpr int DATE_WIDTH = 130;
constexpr int TIME_WIDTH = 90;
constexpr int TIME_GAP = 10; // between a date field and its time field
constexpr int FIELD_HEIGHT = 24;
constexpr int BUTTON_HEIGHT = 30;

QLineEdit *NewDateField(QWidget *AParent, int ALeft, const QString &AValue)
{
  QLineEdit *edit = NewEditorDateField(AParent, QRect(ALeft, FIELD_TOP, DATE_WIDTH, FIELD_HEIGHT), FIELD_COLOR);
  edit->setText(AValue);
  return edit;
}

QLineEdit *NewTimeField(QWidget *AParent, const QLineEdit *ADateField, const QString &AValue)
{
  // The time field starts TIME_GAP pixels right of its date field: a date at 20, 130 wide, has
  // right() 149, so the time starts at 149 + 1 + 10 = 160.
  QLineEdit *edit = NewEditorTimeField(
      AParent, QRect(ADateField->geometry().right() + 1 + TIME_GAP, FIELD_TOP, TIME_WIDTH, FIELD_HEIGHT), true,
      FIELD_COLOR);
  edit->setText(AValue);
  return edit;
}

// The hourglass while it lives; the cursor returns also when the build raises.
class TWaitCursor {
public:
  // The override cursor stacks, so each instance pushes one cursor and its destructor pops exactly
  // that one.
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};

} // namespace

TPopulateClocksForm::TPopulateClocksForm(QWidget *AOwner, TPopulateClocksModel::TBuildRunner ABuild)
    : TEditorDialog(AOwner), FModel(Now()),
      FBuild(ABuild ? std::move(ABuild) : TPopulateClocksModel::TBuildRunner(AutoGenerateSchedule))
{
  PrepareEditorDialog(this, QStringLiteral("Populate Clocks"), FORM_WIDTH, FORM_HEIGHT, false,
                      QApplication::windowIcon());
  pnlMain = NewEditorPanel(this, EDITOR_WINDOW_COLOR);
  pnlMain->setGeometry(0, 0, FORM_WIDTH, FORM_HEIGHT);

  lblTitle = NewEditorLabel(pnlMain, QStringLiteral("Populate Clocks"), 20, 18, true);
  QFont titleFont = lblTitle->font();
  titleFont.setPointSize(14);
  lblTitle->setFont(titleFont);
  // Resized again after the larger point size, or the title would be cut to the width of the
  // smaller font.
  lblTitle->adjustSize();

  lblHint = NewEditorLabel(pnlMain,
                           QStringLiteral("Choose the date/time range to generate schedule items from the clocks."), 20,
                           48);
  lblHint->setWordWrap(true);
  // The white of NewEditorLabel is a style sheet, so the silver must be one too.
  lblHint->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(HINT_COLOR).name()));
  lblHint->setFixedWidth(430);
  // The height the wrapped hint needs at 430 pixels, so it takes as many lines as its text does.
  lblHint->setFixedHeight(lblHint->heightForWidth(430));

  lblFrom = NewEditorLabel(pnlMain, QStringLiteral("From"), 20, 98);
  // The fields start with the model's proposed range, as the model was built from Now().
  deFromDate = NewDateField(pnlMain, 20, FModel.FromDate);
  teFromTime = NewTimeField(pnlMain, deFromDate, FModel.FromTime);
  lblTo = NewEditorLabel(pnlMain, QStringLiteral("To"), 260, 98);
  deToDate = NewDateField(pnlMain, 260, FModel.ToDate);
  teToTime = NewTimeField(pnlMain, deToDate, FModel.ToTime);

  btnGenerate = NewEditorButton(pnlMain, QStringLiteral("Generate"), 270, 178, 100, BUTTON_HEIGHT);
  btnGenerate->setDefault(true);
  // As the default button, Generate is pressed by Enter in any of the fields.
  btnGenerate->setAutoDefault(true);
  btnClose = NewEditorButton(pnlMain, QStringLiteral("Close"), 380, 178, 80, BUTTON_HEIGHT);
  btnClose->setAutoDefault(false);
  connect(btnGenerate, &QPushButton::clicked, this, [this] { GenerateClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects as well
}

void TPopulateClocksForm::ReadFields()
{
  FModel.FromDate = deFromDate->text();
  FModel.FromTime = teFromTime->text();
  FModel.ToDate = deToDate->text();
  FModel.ToTime = teToTime->text();
}

TScheduleBuildSummary TPopulateClocksForm::RunBuild(const TDateTime &AFrom, const TDateTime &ATo)
{
  const TWaitCursor cursor;
  TScheduleBuildSummary summary;
  // The engine opens its own connection, in the worker's thread.
  TWaitSigns signs;
  signs.Working = QStringLiteral("Building the day log\u2026");
  // The worker writes summary through the captured reference; it is returned only after
  // RunWhileWindowWaits has returned.
  RunWhileWindowWaits(this, [this, AFrom, ATo, &summary] { summary = FBuild(AFrom, ATo); }, {}, signs);
  return summary;
}

void TPopulateClocksForm::GenerateClick()
{
  bool built = false;
  // Reading the fields runs inside the guard as well; any error there or in the build leaves built
  // false and the dialog open.
  GuardedCall(QString(), [this, &built] {
    ReadFields();
    built = FModel.Generate([this](const TDateTime &AFrom, const TDateTime &ATo) { return RunBuild(AFrom, ATo); });
  });
  if (built)
    accept();
}

bool ExecutePopulateClocksDialog(QWidget *AOwner, TDateTime &ARefreshDate)
{
  // Reset first, so the result stays zero if the dialog throws before a build.
  ARefreshDate = TDateTime();
  const auto form = std::make_unique<TPopulateClocksForm>(AOwner);
  form->exec();
  // Also after Close: a build that left some hours empty has still replaced their rows.
  ARefreshDate = form->RefreshDate();
  // A zero refresh date means no build changed the log.
  return !ARefreshDate.IsZero();
}

} // namespace tarvo
