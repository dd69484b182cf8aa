#include "uShowManagerForm.h"

#include "uEditorWidgets.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace tarvo {

TShowManagerForm::TShowManagerForm(QWidget *AOwner) : TEditorDialog(AOwner)
{
  PrepareEditorDialog(this, QStringLiteral("Manage Shows"), FORM_WIDTH, FORM_HEIGHT, true, QApplication::windowIcon());
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Grid = new QTableWidget(this);
  layout->addWidget(Grid, 1);
  SetupGrid();

  const auto addButton = [&](const QString &ACaption) {
    QPushButton *button = NewEditorButton(this, ACaption, 0, 0, FORM_WIDTH, BUTTON_HEIGHT);
    button->setFixedHeight(BUTTON_HEIGHT);
    layout->addWidget(button);
    return button;
  };
  BtnAdd = addButton(QStringLiteral("Add Show"));
  BtnEdit = addButton(QStringLiteral("Edit Show"));
  BtnDelete = addButton(QStringLiteral("Delete Show"));
  BtnClose = addButton(QStringLiteral("Close"));

  connect(BtnAdd, &QPushButton::clicked, this, &TShowManagerForm::AddShow);
  connect(BtnEdit, &QPushButton::clicked, this, &TShowManagerForm::EditShow);
  connect(BtnDelete, &QPushButton::clicked, this, &TShowManagerForm::DeleteShowClick);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int ARow, int, int, int) { FModel.Row = ARow; });
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { GridDblClick(); });

  RefreshGrid();
}

void TShowManagerForm::SetupGrid()
{
  SetupRowSelectGrid(Grid,
                     {QStringLiteral("Name"), QStringLiteral("Host"), QStringLiteral("Music"), QStringLiteral("Type"),
                      QStringLiteral("Default Clock")},
                     {190, 140, 140, 100, 230});
  StyleEditorGrid(Grid, EDITOR_GRID_COLOR, EDITOR_GRID_FIXED_COLOR, EDITOR_GRID_LINE_COLOR);
}

void TShowManagerForm::ShowGrid()
{
  ShowListRows(Grid, ListRowTexts(FModel.Shows, &TShowManagerModel::ShowRowTexts), FModel.Row);
}

void TShowManagerForm::RefreshGrid()
{
  FModel.RefreshGrid();
  ShowGrid();
}

void TShowManagerForm::RunModelAction(void (TShowManagerModel::*AAction)())
{
  RunEditorAction([this, AAction] { (FModel.*AAction)(); }, [this] { ShowGrid(); });
}

void TShowManagerForm::AddShow() { RunModelAction(&TShowManagerModel::AddShow); }
void TShowManagerForm::EditShow() { RunModelAction(&TShowManagerModel::EditShow); }
void TShowManagerForm::DeleteShowClick() { RunModelAction(&TShowManagerModel::DeleteShowClick); }

bool OpenShowManagerDialog(QWidget *AOwner)
{
  const auto form = std::make_unique<TShowManagerForm>(AOwner);
  form->exec();
  return form->Model().Saved();
}

} // namespace tarvo
