#pragma once
// The day log on the right-hand side of the console: the header panel's editing and browsing
// buttons, the browse caption, the Now/Next labels and the live button, and below them the
// three-column grid of one day. The controls show the state of TScheduleGridModel and
// TLiveMode and forward every click, press, wheel turn and drop to them and to
// TScheduleEditor.

#include "uDisplayStyle.h"
#include "uLiveMode.h"
#include "uScheduleEditing.h"
#include "uScheduleGrid.h"

#include <QObject>
#include <QPixmap>
#include <QTableWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace tarvo {

// The painted live button: its colour, a frame, the caption and the live logo above it.
class TLiveButton : public QWidget {
public:
  TLiveButton(TLiveMode &ALive, std::function<TDisplayStyle()> AStyle, QWidget *AParent);

  // Colours and caption from live mode and the display style.
  void UpdateLiveButtonAppearance();
  // The picture above the caption ("TarvoLiveLogo.png" beside the program); null when none.
  QPixmap FLiveLogo;

protected:
  void paintEvent(QPaintEvent *AEvent) override;
  void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
  TLiveMode &FLive;
  std::function<TDisplayStyle()> FStyle;
};

// The grid of one day: rows, selection and scrolling follow the model.
class TScheduleGridWidget : public QTableWidget {
public:
  TScheduleGridWidget(TScheduleGridModel &AGrid, TScheduleEditor &AEditor, QWidget *AParent);

  // Column widths: 90 / client width - 184 (at least 150) / 90.
  void ResizeSchedulerCols();
  // The model's rows into the cells.
  void ShowRows();
  // The model's selected and top row.
  void ShowPosition();

protected:
  void mousePressEvent(QMouseEvent *AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
  void wheelEvent(QWheelEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;
  void dragEnterEvent(QDragEnterEvent *AEvent) override;
  void dragMoveEvent(QDragMoveEvent *AEvent) override;
  void dropEvent(QDropEvent *AEvent) override;

private:
  TScheduleGridModel &FGrid;
  TScheduleEditor &FEditor;
  bool FShowing = false; // the model is being shown: the widget's own signals are not fed back
};

class TScheduleView : public QObject, public IScheduleGridView, public ILiveModeView {
public:
  // Builds the header panel's controls into AHeader and the grid into AGridParent
  // (BuildSchedulerGrid), and becomes the view of AGrid and ALive. The owner detaches it
  // before the models go.
  TScheduleView(TScheduleGridModel &AGrid, TScheduleEditor &AEditor, TLiveMode &ALive, QWidget *AHeader,
                QWidget *AGridParent, std::function<TDisplayStyle()> AStyle);

  void RepaintLive();

  // IScheduleGridView
  void ScheduleRowsChanged() override;
  void ScheduleViewMoved() override;
  void ScheduleCaptionChanged() override;
  void ScheduleLiveRowChanged() override;
  // ILiveModeView
  void NowNextChanged() override;
  void LiveModeChanged() override;
  void LiveStatusChanged() override;

  QWidget *pnlScheduleTop = nullptr;
  QPushButton *btnScheduleAdd = nullptr;
  QPushButton *btnScheduleEdit = nullptr;
  QPushButton *btnScheduleDelete = nullptr;
  QPushButton *btnScheduleVoiceTrack = nullptr;
  QPushButton *btnSchedulePrevDay = nullptr;
  QPushButton *btnSchedulePrevHour = nullptr;
  QPushButton *btnScheduleHome = nullptr;
  QPushButton *btnScheduleNextHour = nullptr;
  QPushButton *btnScheduleNextDay = nullptr;
  QLabel *lblScheduleBrowse = nullptr;
  TLiveButton *btnLive = nullptr;
  QLabel *lblNowPrefix = nullptr;
  QLabel *lblNowTitle = nullptr;
  QLabel *lblNowTime = nullptr;
  QLabel *lblNextPrefix = nullptr;
  QLabel *lblNextTitle = nullptr;
  QLabel *lblNextTime = nullptr;
  QLabel *lblLiveStatus = nullptr; // the last row live mode could not play, or that the log waits
  QPushButton *btnStartHeld = nullptr; // "Start Now": the row the log waits for, at once
  TScheduleGridWidget *ScheduleGrid = nullptr;

private:
  void BuildSchedulerGrid(QWidget *AGridParent);

  TScheduleGridModel &FGrid;
  TScheduleEditor &FEditor;
  TLiveMode &FLive;
  std::function<TDisplayStyle()> FStyle;
};

} // namespace tarvo
