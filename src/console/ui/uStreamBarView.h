#pragma once
// The stream and microphone controls at the right-hand end of the day log's header panel:
// the microphone button, the stream button and the status line under it, showing the state of
// TStreamBar and forwarding their clicks to it. The mode list and the inline stream fields
// are made hidden and are never shown or read: the stream target comes from the stream
// settings file.

#include "uDisplayStyle.h"
#include "uStreamBar.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace tarvo {

class TPanelButton;

class TStreamBarView : public QObject {
public:
  // Builds the controls into AHeader (BuildStreamUI); nothing is built without a header.
  TStreamBarView(TStreamBar &ABar, QWidget *AHeader, std::function<TDisplayStyle()> AStyle);

  // Places the buttons from the header's right edge (nothing below 300 pixels of width),
  // beside the live button and before the Now/Next labels when those exist. Where the header
  // is too narrow for that (the buttons would come over the day log's first row, or the
  // status line over its date), the header grows by one band at its bottom that holds the
  // microphone and stream buttons, the status line and the date.
  void LayoutStreamUI();
  // The bar's state on the stream button and the status line.
  void UpdateStreamUI();
  // The engine's microphone flag on the microphone button.
  void UpdateMicUI();
  void Repaint();

  // The live button and the Now/Next labels, placed by the layout when they exist.
  QWidget *btnLive = nullptr;
  QWidget *lblNowTitle = nullptr;
  QWidget *lblNowTime = nullptr;
  QWidget *lblNextTitle = nullptr;
  QWidget *lblNextTime = nullptr;
  // The rest of the header, kept clear of by the layout when they exist: the last button of
  // the day log's first row, the day log's date and the live status line.
  QWidget *btnRowEnd = nullptr;
  QLabel *lblScheduleBrowse = nullptr;
  QLabel *lblLiveStatus = nullptr;

  QWidget *pnlStream = nullptr; // the header panel
  QLabel *lblMode = nullptr;
  QComboBox *cmbMode = nullptr;
  TPanelButton *btnMic = nullptr;
  QLabel *lblStream = nullptr;
  QLineEdit *edtStreamHost = nullptr;
  QLineEdit *edtStreamPort = nullptr;
  QLineEdit *edtStreamMount = nullptr;
  QLineEdit *edtStreamUser = nullptr;
  QLineEdit *edtStreamPass = nullptr;
  QLabel *lblStreamFormat = nullptr;
  QComboBox *cmbStreamFormat = nullptr;
  QLabel *lblStreamBitrate = nullptr;
  QLineEdit *edtStreamBitrate = nullptr;
  TPanelButton *btnStreamToggle = nullptr;
  QLabel *lblStreamStatus = nullptr;

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  void BuildStreamUI();
  void ShowStreamLook(const TStreamBarLook &ALook);
  // Whether the designed places leave the day log's buttons and date uncovered, with the
  // buttons' right edge at ARight.
  bool DesignedPlacesFit(int ARight);
  // In pixels, the widest caption the day log's date line can show.
  int WidestBrowseCaption();
  void PlaceInBand(int AClientWidth);
  // Sets the header's height: its own, plus the band when ABand.
  void SetBand(bool ABand);
  // The text of the status line as the layout shows it (on one line in the band).
  void ShowStatusText();

  TStreamBar &FBar;
  std::function<TDisplayStyle()> FStyle;
  bool FInBand = false;
  int FHeaderMinimum = 0; // the header's own height limits, restored when the band goes
  int FHeaderMaximum = 0;
  int FBandTop = 0;       // the header's own height, where the band starts (0 until first needed)
  int FLiveStatusWidth = -1;
  QRect FBrowsePlace;     // the date's designed place
  int FWidestBrowse = -1;
  QString FStatusText;
};

} // namespace tarvo
