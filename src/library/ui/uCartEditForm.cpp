/*
 * Lets the user edit one cart. The dialog loads the cart into fields and shows its cover. For a
 * WAV file it also shows a waveform, read by TWaveformPeaks off the window thread, with the six
 * markers and the preview playhead drawn over it. Pressing and dragging on the waveform moves the
 * preview player, and each Set button copies the playhead into its marker's edit. Save reads every
 * numeric field through ReadCartEntries, then stores the cart, a downloaded cover and the news-bed
 * choice in one database action. FUnsaved asks before a close would lose changes, and a running
 * metadata lookup is cancelled before any close.
 */
#include "uCartEditForm.h"

#include "uAppPaths.h"
#include "uCartRanges.h"
#include "uElidedText.h"
#include "uErrors.h"
#include "uExceptionGuard.h"
#include "uInternetMetaLookup.h"
#include "uLibraryWidgets.h"
#include "uPrompter.h"
#include "uScreenFit.h"
#include "uShrinkingRow.h"
#include "uWrappingRow.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"
#include "uWaitForWorker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLine>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace tarvo {

namespace {

constexpr unsigned WINDOW_COLOR = 0x252525;
constexpr unsigned GROUP_COLOR = 0x2C2C2C;
constexpr unsigned EDIT_COLOR = 0x333333;
const QColor WAVE_BACKGROUND(0x1A, 0x1A, 0x1A);
constexpr int MARGIN = 12;
// The cover group's width; its controls run from x 10 to 310 inside it.
constexpr int COVER_WIDTH = 320;
constexpr int DETAILS_HEIGHT = 262;
constexpr int MARKERS_HEIGHT = 166;
constexpr int MARKERS_TOP = 32;   // the first line of markers, below the group's title
constexpr int MARKER_WIDTH = 208; // caption over an edit of 140 and the 60-pixel Set button
// Height of the bottom strip that holds Save and Cancel; the groups end above it.
constexpr int BUTTON_STRIP = 60;
constexpr int GROUP_RIGHT_MARGIN = 10;

// The waveform's paint box: paints and reports the mouse through the form.
class TWavePaintBox : public TCaptionedBox {
public:
  TWavePaintBox(TCartEditForm *AForm, QWidget *AParent) : TCaptionedBox(AParent), FForm(AForm) {}
  // Its painted captions are the form's waveform labels, which WavePaint rebuilds on every paint.
  const TPaintedLabels &PaintedCaptions() const override { return FForm->WaveLabels(); }

protected:
  void paintEvent(QPaintEvent *) override
  {
    QPainter painter(this);
    FForm->WavePaint(painter, width(), height());
  }
  void mousePressEvent(QMouseEvent *AEvent) override
  {
    // Only the left button's presses and releases count; moves are always passed on, and the form
    // acts on them only while a scrub is on.
    if (AEvent->button() == Qt::LeftButton)
      GuardedCall(QString(), [&] { FForm->WaveMouseDown(AEvent->position().toPoint().x()); });
  }
  void mouseMoveEvent(QMouseEvent *AEvent) override
  {
    GuardedCall(QString(), [&] { FForm->WaveMouseMove(AEvent->position().toPoint().x()); });
  }
  void mouseReleaseEvent(QMouseEvent *AEvent) override
  {
    if (AEvent->button() == Qt::LeftButton)
      GuardedCall(QString(), [&] { FForm->WaveMouseUp(AEvent->position().toPoint().x()); });
  }

private:
  TCartEditForm *FForm;
};

QWidget *NewGroup(QWidget *AParent, const QString &ATitle)
{
  QWidget *group = NewDarkPanel(AParent, GROUP_COLOR);
  NewWhiteLabel(group, ATitle, 10, 6, 300, 20, true);
  return group;
}

QComboBox *NewDropDown(QWidget *AParent, const QStringList &AItems, int ALeft, int ATop, int AWidth)
{
  auto *combo = new QComboBox(AParent);
  combo->addItems(AItems);
  combo->setEditable(false);
  combo->setGeometry(ALeft, ATop, AWidth, 24);
  combo->setStyleSheet(QStringLiteral("QComboBox { background-color: #333333; color: white; }"));
  return combo;
}

QCheckBox *NewCheck(QWidget *AParent, const QString &AText, int ALeft, int ATop, int AWidth)
{
  auto *check = new QCheckBox(AText, AParent);
  check->setGeometry(ALeft, ATop, AWidth, 22);
  QPalette pal = check->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  check->setPalette(pal);
  return check;
}

// A caption above an edit; returns the edit.
QLineEdit *NewCaptionedEdit(QWidget *AParent, const QString &ACaption, int ALeft, int ATop, int AWidth)
{
  NewWhiteLabel(AParent, ACaption, ALeft, ATop, AWidth, 18);
  // The edit starts right under the 18-pixel caption, which is the spacing CaptionOver looks for.
  return NewDarkEdit(AParent, QString(), ALeft, ATop + 18, AWidth, EDIT_COLOR);
}

// The caption over AControl: the label of its parent that ends just above it.
QWidget *CaptionOver(const QWidget *AControl)
{
  for (QLabel *label : AControl->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
    const int gap = AControl->y() - (label->geometry().bottom() + 1);
    // Example: a caption at y 88 and 18 tall ends at 105, so an edit at 106 with the same x has a
    // gap of 0. The Browse button at x 680 has no label at its x and gets none.
    if (label->x() == AControl->x() && gap >= 0 && gap <= 4)
      return label;
  }
  return nullptr;
}

// A row of controls that gives way when its group is narrower than designed: each with its
// least width (0 keeps its width, as for a button); a drop-down list keeps its longest entry.
void AddShrinkingRow(QWidget *AGroup, std::initializer_list<std::pair<QWidget *, int>> AControls)
{
  auto *row = new TShrinkingRow(AGroup, GROUP_RIGHT_MARGIN);
  for (const auto &[control, minimum] : AControls) {
    int least = minimum;
    if (const auto *combo = qobject_cast<const QComboBox *>(control))
      least = combo->minimumSizeHint().width(); // its longest entry
    row->Add(control, least, CaptionOver(control));
  }
}

// Values below 1 show as an empty field, as for a cart with no year.
QString NumberOrEmpty(int AValue) { return AValue >= 1 ? QString::number(AValue) : QString(); }

} // namespace

TCartEditForm::TCartEditForm(QWidget *AOwner, int ACartID)
    : QDialog(AOwner),
      FWaveform(std::make_unique<TWaveformPeaks>([this](bool AReadEnded) { WaveformChanged(AReadEnded); })),
      FUnsaved(this, QStringLiteral("Edit Cart"), QStringLiteral("Save"),
               [this] { return QStringLiteral("Cart %1 has changes that are not saved.").arg(FCart.ID); },
               [this] { return StoreCart(); })
{
  FPreview = std::make_unique<TCartPreviewState>(
      CreateMediaPreview(), [this](const std::function<void()> &AWork) { RunWhileWindowWaits(this, AWork); });
  setWindowTitle(QStringLiteral("Edit Cart"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // On a smaller screen both are bounded by it when the dialog is shown: the fields give way
  // in width, the waveform in height.
  setMinimumSize(1760, 1020);
  resize(1870, 1100);
  FitWindowToScreen(this);
  SetDarkBackground(this, WINDOW_COLOR);

  // A cart that cannot be loaded starts from defaults under the asked number.
  if (!RunDatabaseAction(QStringLiteral("load the cart"), [this, ACartID] { return TryGetCartMeta(ACartID, FCart); }))
    InitCartDefaults(FCart, ACartID);
  // A cart with no file name gets its number plus ".wav", such as 1234.wav for cart 1234.
  if (TrimText(FCart.FilePath).isEmpty())
    FCart.FilePath = QString::number(ACartID) + QStringLiteral(".wav");

  // Controls are made, then placed, then filled; filling also starts the cover and waveform loads.
  BuildLayout();
  LayoutControls();
  LoadFormFromCart();
  // The cart as loaded is what is stored; a cover chosen or downloaded since is work too.
  FStoredCoverPath = FCart.CoverPath;
  // Marked after filling, so the values just loaded count as stored and only later edits count as
  // changes.
  FUnsaved.MarkStored();
  // A pending downloaded cover, or a cover path unlike the stored one, also keeps the dialog
  // unsaved.
  FUnsaved.AlsoHeld([this] { return FPendingCover.Active() || FCart.CoverPath != FStoredCoverPath; });
}

TCartEditForm::~TCartEditForm()
{
  // Stops the ticks, then closes the preview player before the controls go.
  PreviewTimer->stop();
  FPreview->Close();
}

void TCartEditForm::BuildLayout()
{
  grpCover = NewGroup(this, QStringLiteral("Cover"));
  grpMetadata = NewGroup(this, QStringLiteral("Cart Details"));
  grpWaveform = NewGroup(this, QStringLiteral("Waveform Markers"));
  grpMarkers = NewGroup(this, QStringLiteral("Markers"));

  // Cover column.
  lblCartID = NewWhiteLabel(grpCover, QString(), 10, 32, 300, 20, true);
  imgCover = new QLabel(grpCover);
  imgCover->setGeometry(10, 58, 300, 300);
  imgCover->setAlignment(Qt::AlignCenter);
  SetDarkBackground(imgCover, 0x1A1A1A);
  lblCoverPath = NewWhiteLabel(grpCover, QString(), 10, 364, 300, 40);
  lblCoverPath->setWordWrap(true);
  btnBrowseCover = NewButton(grpCover, QStringLiteral("Choose Cover"), 10, 410, 145, 30);
  btnClearCover = NewButton(grpCover, QStringLiteral("Clear Cover"), 165, 410, 145, 30);
  btnGetMeta = NewButton(grpCover, QStringLiteral("Get Meta"), 10, 448, 300, 30);
  chkNewsBed = NewCheck(grpCover, QStringLiteral("Use as default news bed"), 10, 490, 300);

  // Details.
  edtTitle = NewCaptionedEdit(grpMetadata, QStringLiteral("Title"), 10, 32, 420);
  edtArtist = NewCaptionedEdit(grpMetadata, QStringLiteral("Artist"), 442, 32, 320);
  edtAlbum = NewCaptionedEdit(grpMetadata, QStringLiteral("Album"), 774, 32, 320);
  edtCategory = NewCaptionedEdit(grpMetadata, QStringLiteral("Category"), 1106, 32, 220);
  edtYear = NewCaptionedEdit(grpMetadata, QStringLiteral("Year"), 10, 88, 90);
  edtUKChart = NewCaptionedEdit(grpMetadata, QStringLiteral("UK Chart"), 112, 88, 90);
  edtUSChart = NewCaptionedEdit(grpMetadata, QStringLiteral("US Chart"), 214, 88, 90);
  NewWhiteLabel(grpMetadata, QStringLiteral("Rating"), 316, 88, 90, 18);
  cmbRating = NewDropDown(grpMetadata, CART_RATING_CAPTIONS, 316, 106, 90);
  NewWhiteLabel(grpMetadata, QStringLiteral("Item Type"), 418, 88, 170, 18);
  cmbItemType = NewDropDown(grpMetadata, CART_ITEM_TYPE_CAPTIONS, 418, 106, 170);
  NewWhiteLabel(grpMetadata, QStringLiteral("Ending Type"), 600, 88, 170, 18);
  cmbEndMode = NewDropDown(grpMetadata, CART_END_MODE_CAPTIONS, 600, 106, 170);
  edtFilePath = NewCaptionedEdit(grpMetadata, QStringLiteral("Audio File"), 10, 144, 660);
  btnBrowseAudio = NewButton(grpMetadata, QStringLiteral("Browse"), 680, 161, 90, 26);
  edtDuration = NewCaptionedEdit(grpMetadata, QStringLiteral("Duration (sec)"), 782, 144, 110);
  edtMaxStretch = NewCaptionedEdit(grpMetadata, QStringLiteral("Max Stretch %"), 904, 144, 110);
  edtMaxShrink = NewCaptionedEdit(grpMetadata, QStringLiteral("Max Shrink %"), 1026, 144, 110);
  chkAllowScheduling = NewCheck(grpMetadata, QStringLiteral("Can be scheduled"), 10, 206, 200);
  chkAllowTimeStretch = NewCheck(grpMetadata, QStringLiteral("Allow slight time stretch"), 222, 206, 260);
  AddShrinkingRow(grpMetadata, {{edtTitle, 150}, {edtArtist, 120}, {edtAlbum, 120}, {edtCategory, 100}});
  AddShrinkingRow(grpMetadata, {{edtYear, 60}, {edtUKChart, 60}, {edtUSChart, 60}, {cmbRating, 0}, {cmbItemType, 0},
                                {cmbEndMode, 0}});
  AddShrinkingRow(grpMetadata,
                  {{edtFilePath, 200}, {btnBrowseAudio, 0}, {edtDuration, 90}, {edtMaxStretch, 90}, {edtMaxShrink, 90}});

  // Waveform.
  lblWaveHint = NewWhiteLabel(
      grpWaveform,
      QStringLiteral("Drag on the waveform to move the preview playhead. Use the Set buttons below to copy it into markers."),
      10, 30, 1200, 20);
  // The paint box gets its place in LayoutControls, which also sets the y of the status line and
  // transport row that are made at 0 here.
  pbWaveform = new TWavePaintBox(this, grpWaveform);
  lblWaveStatus = NewWhiteLabel(grpWaveform, QString(), 10, 0, 1200, 20);
  btnPreviewPlay = NewButton(grpWaveform, QStringLiteral("Play"), 10, 0, 80, 30);
  btnPreviewPause = NewButton(grpWaveform, QStringLiteral("Pause"), 98, 0, 80, 30);
  btnPreviewStop = NewButton(grpWaveform, QStringLiteral("Stop"), 186, 0, 80, 30);
  lblPreviewCounter = NewWhiteLabel(grpWaveform, QStringLiteral("Preview: 0:00.0 / 0:00.0"), 280, 0, 300, 30);

  // Markers: caption over edit and Set button per marker, all six on one line where the
  // group is wide enough, else three and three.
  auto *markers = new QVBoxLayout(grpMarkers);
  markers->setContentsMargins(10, MARKERS_TOP, 10, 10);
  markers->setSpacing(18);
  auto *markerRow = new TWrappingRow(nullptr, 22, 10);
  markers->addLayout(markerRow);
  // Marker i is CART_MARKERS[i] throughout the form: its caption here, its field in
  // LoadFormFromCart, and its color and short name in WavePaint.
  for (int i = 0; i < 6; ++i) {
    auto *marker = new QWidget(grpMarkers);
    marker->setMaximumWidth(MARKER_WIDTH);
    auto *cells = new QGridLayout(marker);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(8);
    cells->setVerticalSpacing(2);
    cells->addWidget(NewWhiteLabel(marker, QString::fromLatin1(CART_MARKERS[i].Caption), 0, 0, 160, 18), 0, 0, 1, 2);
    MarkerEdits[i] = NewDarkEdit(marker, QString(), 0, 0, 140, EDIT_COLOR);
    MarkerEdits[i]->setMinimumWidth(64);
    cells->addWidget(MarkerEdits[i], 1, 0);
    MarkerSetButtons[i] = NewButton(marker, QStringLiteral("Set"), 0, 0, 60, 26);
    MarkerSetButtons[i]->setFixedSize(60, 26);
    cells->addWidget(MarkerSetButtons[i], 1, 1);
    markerRow->addWidget(marker);
    // Set button i passes marker number i + 1, which SetMarkerFromPreviewClick turns back into
    // edit i.
    connect(MarkerSetButtons[i], &QPushButton::clicked, this,
            [this, i] { GuardedCall(QString(), [&] { SetMarkerFromPreviewClick(i + 1); }); });
  }
  // Its geometry is replaced by the layout it is added to.
  lblMarkerNote = NewWhiteLabel(grpMarkers,
                                QStringLiteral("Marker times are absolute positions in seconds from the start of the file."),
                                10, 96, 800, 20);
  markers->addWidget(lblMarkerNote);
  markers->addStretch(1);

  btnSave = NewButton(this, QStringLiteral("Save"), 0, 0, 96, 32);
  btnCancel = NewButton(this, QStringLiteral("Cancel"), 0, 0, 96, 32);

  PreviewTimer = new QTimer(this);
  // While playing, the counter, the status line and the playhead advance every 100 ms.
  PreviewTimer->setInterval(100);

  ConnectGuarded(btnBrowseCover, &QPushButton::clicked, this, &TCartEditForm::BrowseCoverClick);
  ConnectGuarded(btnClearCover, &QPushButton::clicked, this, &TCartEditForm::ClearCoverClick);
  ConnectGuarded(btnGetMeta, &QPushButton::clicked, this, &TCartEditForm::GetMetaClick);
  ConnectGuarded(btnBrowseAudio, &QPushButton::clicked, this, &TCartEditForm::BrowseAudioClick);
  ConnectGuarded(btnPreviewPlay, &QPushButton::clicked, this, &TCartEditForm::PreviewPlayClick);
  ConnectGuarded(btnPreviewPause, &QPushButton::clicked, this, &TCartEditForm::PreviewPauseClick);
  ConnectGuarded(btnPreviewStop, &QPushButton::clicked, this, &TCartEditForm::PreviewStopClick);
  ConnectGuarded(btnSave, &QPushButton::clicked, this, &TCartEditForm::SaveClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ConnectGuarded(PreviewTimer, &QTimer::timeout, this, &TCartEditForm::PreviewTimerTick);
  // Every line edit of the form, markers included, refreshes the counter, status line and waveform
  // when its text changes; LoadFormFromCart silences this through FLoading.
  for (QLineEdit *edit : findChildren<QLineEdit *>())
    ConnectGuarded(edit, &QLineEdit::textChanged, this, &TCartEditForm::MarkerEditChange);
}

void TCartEditForm::resizeEvent(QResizeEvent *AEvent)
{
  QDialog::resizeEvent(AEvent);
  // LayoutControls runs only once BuildLayout has made the controls, with btnSave standing for all
  // of them.
  if (btnSave != nullptr)
    LayoutControls();
}

void TCartEditForm::LayoutControls()
{
  const int w = width();
  const int h = height();
  // Example at 1870 x 1100: the body ends at 1040, the cover group is 320 x 1028, and the right
  // column starts at x 344 with a width of 1514.
  const int bodyBottom = h - BUTTON_STRIP;
  grpCover->setGeometry(MARGIN, MARGIN, COVER_WIDTH, bodyBottom - MARGIN);
  const int right = MARGIN + COVER_WIDTH + MARGIN;
  const int rightWidth = std::max(200, w - right - MARGIN);
  grpMetadata->setGeometry(right, MARGIN, rightWidth, DETAILS_HEIGHT);
  // Taller when the markers take two lines; the waveform gives way.
  const int markersHeight = std::max(MARKERS_HEIGHT, grpMarkers->layout()->totalHeightForWidth(rightWidth));
  const int markersTop = bodyBottom - markersHeight;
  grpMarkers->setGeometry(right, markersTop, rightWidth, markersHeight);
  const int waveTop = MARGIN + DETAILS_HEIGHT + MARGIN;
  // With the markers 166 tall they start at 874, and the waveform group fills y 286 to 862: 576
  // tall, never below 160.
  const int waveHeight = std::max(160, markersTop - MARGIN - waveTop);
  grpWaveform->setGeometry(right, waveTop, rightWidth, waveHeight);
  // Inside the waveform group: hint, paint box, status line, transport row.
  const int boxHeight = std::max(40, waveHeight - 56 - 30 - 44);
  pbWaveform->setGeometry(10, 56, rightWidth - 20, boxHeight);
  // The peaks follow the box's new width; until the new columns arrive, the old ones are stretched
  // to it.
  FWaveform->SetWidth(pbWaveform->width());
  lblWaveStatus->setGeometry(10, 56 + boxHeight + 6, rightWidth - 20, 20);
  // The status line's width changed, so its text is elided again.
  ElideAgain(lblWaveStatus);
  const int transportTop = 56 + boxHeight + 32;
  btnPreviewPlay->move(10, transportTop);
  btnPreviewPause->move(98, transportTop);
  btnPreviewStop->move(186, transportTop);
  lblPreviewCounter->move(280, transportTop);
  // Cancel sits at the right edge and Save 10 pixels left of it, both centred in the bottom strip:
  // y 1054 for a height of 1100.
  btnCancel->move(w - MARGIN - 96, bodyBottom + (BUTTON_STRIP - 32) / 2);
  btnSave->move(w - MARGIN - 96 - 10 - 96, bodyBottom + (BUTTON_STRIP - 32) / 2);
}

void TCartEditForm::LoadFormFromCart()
{
  // FLoading keeps the textChanged handlers quiet while the fields are filled one by one.
  FLoading = true;
  const QString number = QString::number(FCart.ID);
  setWindowTitle(QStringLiteral("Edit Cart ") + number);
  lblCartID->setText(QStringLiteral("Cart: ") + number);
  edtTitle->setText(FCart.Title);
  edtArtist->setText(FCart.Artist);
  edtAlbum->setText(FCart.Album);
  edtCategory->setText(FCart.Category);
  edtYear->setText(NumberOrEmpty(FCart.ReleaseYear));
  edtUKChart->setText(NumberOrEmpty(FCart.UKChartPosition));
  edtUSChart->setText(NumberOrEmpty(FCart.USChartPosition));
  cmbRating->setCurrentIndex(RatingListIndex(FCart.SongRating));
  edtFilePath->setText(FCart.FilePath);
  edtDuration->setText(QString::number(FCart.DurationSec));
  for (int i = 0; i < 6; ++i)
    MarkerEdits[i]->setText(FormatMarkerValue(FCart.*CART_MARKERS[i].Field));
  edtMaxStretch->setText(QString::number(FCart.MaxStretchPct));
  edtMaxShrink->setText(QString::number(FCart.MaxShrinkPct));
  chkAllowScheduling->setChecked(FCart.AllowScheduling);
  chkAllowTimeStretch->setChecked(FCart.AllowTimeStretch);
  // The check shows whether this cart is the news-bed cart at the moment.
  chkNewsBed->setChecked(GetNewsBedCartID() == FCart.ID);
  cmbItemType->setCurrentIndex(ItemTypeListIndex(FCart.ItemType));
  cmbEndMode->setCurrentIndex(EndModeListIndex(FCart.EndMode));
  FLoading = false;
  // The cover and waveform load only after FLoading is cleared, once every field holds the cart's
  // values.
  LoadCoverPreview();
  ReloadWaveformPreview();
}

QString TCartEditForm::ResolvedFilePath() const { return ResolveAppMediaPath(TrimText(edtFilePath->text())); }

void TCartEditForm::LoadCoverPreview()
{
  // Cleared first, so a cover that cannot be shown leaves an empty frame instead of the previous
  // picture.
  imgCover->clear();
  // A downloaded cover shows under the name Save will give it.
  const QString stored = FPendingCover.Active() ? FPendingCover.RelativePath() : FCart.CoverPath;
  // A pending cover is shown from its downloaded file but captioned with the relative path that
  // Save will store.
  const QString path = FPendingCover.Active() ? FPendingCover.FileName() : ResolveAppMediaPath(stored);
  // A missing file shows its stored name, or that none is chosen, without a picture.
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    SetElidedText(lblCoverPath, TrimText(stored).isEmpty() ? QStringLiteral("(no cover selected)") : stored);
    return;
  }
  QPixmap picture;
  if (!picture.load(path)) {
    SetElidedText(lblCoverPath, QStringLiteral("Could not load cover: ") + stored);
    return;
  }
  // Scaled to fit the 300 x 300 frame while keeping its proportions.
  imgCover->setPixmap(picture.scaled(imgCover->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  SetElidedText(lblCoverPath, stored);
}

void TCartEditForm::BrowseCoverClick()
{
  const QString file = Prompter().OpenFileName(QStringLiteral("Choose Cover Image"), QString(),
                                               QStringLiteral("Image files (*.png *.jpg *.jpeg *.bmp *.gif);;All files (*)"));
  // A cancelled or non-file choice changes nothing.
  if (file.isEmpty() || !QFileInfo(file).isFile())
    return;
  // A chosen file replaces a downloaded cover that is not yet saved, and the cart names it by its
  // absolute path.
  FPendingCover.Drop();
  FCart.CoverPath = QFileInfo(file).absoluteFilePath();
  LoadCoverPreview();
}

void TCartEditForm::ClearCoverClick()
{
  // Also drops a downloaded cover that is not yet saved; only Save stores the empty path.
  FPendingCover.Drop();
  FCart.CoverPath.clear();
  LoadCoverPreview();
}

void TCartEditForm::BrowseAudioClick()
{
  const QString file = Prompter().OpenFileName(QStringLiteral("Choose Cart Audio File"), QString(),
                                               QStringLiteral("Audio files (*.wav *.mp3 *.aac *.ogg *.flac);;All files (*)"));
  if (file.isEmpty() || !QFileInfo(file).isFile())
    return;
  // Setting the edit already refreshes the counter through MarkerEditChange; the waveform and
  // preview are reloaded on the next line.
  edtFilePath->setText(QFileInfo(file).absoluteFilePath());
  ReloadWaveformPreview();
}

void TCartEditForm::ReloadWaveformPreview()
{
  // Everything of the old file goes first: the duration becomes editable, the preview closes, the
  // peaks forget their sound and the cached picture is dropped.
  ShowDurationOfFile(false);
  ClosePreview();
  SetElidedText(lblWaveStatus, QString());
  FWaveform->Load(QString(), 0);
  FWaveImage = QImage();
  const QString text = TrimText(edtFilePath->text());
  if (text.isEmpty()) {
    SetElidedText(lblWaveStatus, QStringLiteral("Choose an audio file to view and set markers."));
    pbWaveform->update();
    return;
  }
  const QString path = ResolvedFilePath();
  if (!QFileInfo(path).isFile()) {
    SetElidedText(lblWaveStatus, QStringLiteral("Audio file not found: ") + text);
    pbWaveform->update();
    return;
  }
  // The preview opens for any existing file; only the waveform needs WAV.
  EnsurePreviewOpen();
  if (!SameTextAscii(QFileInfo(path).suffix(), QStringLiteral("wav"))) {
    SetElidedText(lblWaveStatus, 
        QStringLiteral("Waveform view is WAV-only. Preview still works, and the Set buttons use the current playhead."));
    pbWaveform->update();
    return;
  }
  // Read on a worker; WaveformChanged finishes the reload when the read has ended. Until then
  // the length is the file's to give.
  ShowDurationOfFile(true);
  // Columns are asked for the box's current width; LayoutControls and WavePaint keep that width up
  // to date.
  FWaveform->Load(path, pbWaveform->width());
  SetElidedText(lblWaveStatus, QStringLiteral("Reading waveform data from: ") + text);
  pbWaveform->update();
}

void TCartEditForm::WaveformChanged(bool AReadEnded)
{
  if (AReadEnded) {
    const bool loaded = FWaveform->Loaded();
    // The duration stays read-only only for a file the loader accepted; after a failed read it can
    // be typed again.
    ShowDurationOfFile(loaded);
    if (loaded) {
      // The field takes the file's length rounded to whole seconds with ties to even: 182.5 s
      // shows 182, and 183.5 s shows 184.
      edtDuration->setText(QString::number(RoundHalfEven(FWaveform->DurationSeconds())));
      UpdateWaveStatus();
    } else {
      SetElidedText(lblWaveStatus, QStringLiteral("Could not read waveform data from: ") + TrimText(edtFilePath->text()));
    }
    // The status line is rewritten only for a loaded file, so the failure message stays.
    RefreshPreviewCounter(loaded);
  }
  FWaveImage = QImage(); // drawn anew from the new columns
  pbWaveform->update();
}

bool TCartEditForm::WaveformShown() const
{
  // True when nothing is still to come for the eye: no read is running and, for a loaded sound,
  // the columns fit the box's present width.
  return !FWaveform->Reading() && (!FWaveform->Loaded() || FWaveform->ColumnsWidth() == pbWaveform->width());
}

void TCartEditForm::ShowDurationOfFile(bool AOfFile)
{
  // A length that is the file's is shown, not typed: nothing typed there could be stored.
  edtDuration->setReadOnly(AOfFile);
  edtDuration->setToolTip(AOfFile ? QStringLiteral("The length of the audio file.") : QString());
  QPalette pal = edtDuration->palette();
  // Greyed text marks the read-only value.
  pal.setColor(QPalette::Text, AOfFile ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white));
  edtDuration->setPalette(pal);
}

int TCartEditForm::EffectiveDurationSec() const
{
  int typed = 0;
  // An unreadable or non-positive entry counts as 0, so a loaded file's length takes over: an
  // empty field and a 183.4 s file give 183.
  if (!CartDurationField().Read(edtDuration->text(), typed))
    typed = 0;
  if (typed <= 0 && FWaveform->Loaded())
    return static_cast<int>(RoundHalfEven(FWaveform->DurationSeconds()));
  return typed;
}

void TCartEditForm::UpdateWaveStatus()
{
  const QString suffix = FWaveform->Loaded() ? QStringLiteral("%1 channel(s).").arg(FWaveform->Channels())
                                             : QStringLiteral("waveform not available for this format.");
  // A preview kept off the air says why it is not heard, ahead of the rest.
  const QString silent = FPreview->SilentReason();
  // The playhead is shown in seconds with three decimals, such as 12.345.
  SetElidedText(lblWaveStatus, (silent.isEmpty() ? QString() : silent + QLatin1Char(' ')) +
                                   QStringLiteral("Preview marker at ") + FloatToStrFixed(FPreview->PositionMs() / 1000.0, 3) +
                         QStringLiteral(" sec. File duration ") + QString::number(EffectiveDurationSec()) +
                         QStringLiteral(" sec, ") + suffix +
                         QStringLiteral(" Use the Set buttons below to store cart markers."));
}

void TCartEditForm::UpdatePreviewCounter() { RefreshPreviewCounter(true); }

void TCartEditForm::RefreshPreviewCounter(bool ARefreshStatus)
{
  lblPreviewCounter->setText(FPreview->CounterText(EffectiveDurationSec()));
  // Play needs only a file name, because PreviewPlayClick opens the preview itself; Pause and Stop
  // need an open preview.
  btnPreviewPlay->setEnabled(!TrimText(edtFilePath->text()).isEmpty());
  btnPreviewPause->setEnabled(FPreview->Opened());
  btnPreviewStop->setEnabled(FPreview->Opened());
  if (ARefreshStatus)
    UpdateWaveStatus();
}

void TCartEditForm::FollowPreviewTimer()
{
  // The timer runs exactly while the preview plays; each preview step comes through here.
  if (FPreview->Playing())
    PreviewTimer->start();
  else
    PreviewTimer->stop();
}

void TCartEditForm::RefreshAfterPreviewStep()
{
  FollowPreviewTimer();
  UpdatePreviewCounter();
  pbWaveform->update();
}

bool TCartEditForm::EnsurePreviewOpen()
{
  const bool wasOpened = FPreview->Opened();
  // Opening is tried with the current path and length every time. The counter and box are
  // refreshed when the preview is open now or was before, so one that just closed shows as closed.
  const bool opened = FPreview->EnsureOpen(ResolvedFilePath(), EffectiveDurationSec());
  FollowPreviewTimer();
  if (opened || wasOpened) {
    UpdatePreviewCounter();
    pbWaveform->update();
  }
  return opened;
}

void TCartEditForm::ClosePreview()
{
  // The timer stops before the preview closes, and the counter then shows the closed state.
  PreviewTimer->stop();
  FPreview->Close();
  UpdatePreviewCounter();
  pbWaveform->update();
}

void TCartEditForm::PreviewPlayClick()
{
  if (!EnsurePreviewOpen()) {
    Prompter().ShowError(QStringLiteral("Could not open this cart for preview playback."));
    return;
  }
  const bool started = FPreview->Play();
  RefreshAfterPreviewStep();
  if (!started)
    Prompter().ShowError(QStringLiteral("Could not start preview playback."));
  else
    FSilentPreview.PreviewStarted(FPreview->SilentReason());
}

void TCartEditForm::PreviewPauseClick()
{
  if (!FPreview->Opened())
    return;
  FPreview->Pause();
  RefreshAfterPreviewStep();
}

void TCartEditForm::PreviewStopClick()
{
  if (!FPreview->Opened())
    return;
  FPreview->Stop();
  RefreshAfterPreviewStep();
}

void TCartEditForm::PreviewTimerTick()
{
  FPreview->Tick();
  // A tick that left the preview closed only stops the timer; nothing else is refreshed.
  if (!FPreview->Opened()) {
    FollowPreviewTimer();
    return;
  }
  RefreshAfterPreviewStep();
}

void TCartEditForm::MovePreviewToMs(std::int64_t AMs, bool AResume)
{
  // Playing is read before EnsurePreviewOpen, so a preview that had to be opened anew does not
  // start playing because of a move.
  const bool resume = FPreview->Playing() && AResume;
  if (EnsurePreviewOpen())
    FPreview->MoveToMs(AMs, resume);
  RefreshAfterPreviewStep();
}

void TCartEditForm::MovePreviewToX(int AX, bool AResume)
{
  const std::int64_t length =
      FPreview->DurationMs() >= 1 ? FPreview->DurationMs() : std::int64_t(EffectiveDurationSec()) * 1000;
  const std::int64_t ms = WavePositionForPixel(AX, pbWaveform->width(), length);
  // A negative position means the pixel gives no place, and the playhead stays where it is.
  if (ms < 0)
    return;
  MovePreviewToMs(ms, AResume);
}

void TCartEditForm::WaveMouseDown(int AX)
{
  // A press starts a scrub that WaveMouseMove follows until release; a playing preview keeps
  // playing.
  FPreviewDragging = true;
  MovePreviewToX(AX, true);
}

void TCartEditForm::WaveMouseMove(int AX)
{
  if (FPreviewDragging)
    MovePreviewToX(AX, true);
}

void TCartEditForm::WaveMouseUp(int AX)
{
  FPreviewDragging = false;
  // The release moves the playhead once more, to where the button came up.
  MovePreviewToX(AX, true);
}

void TCartEditForm::MarkerEditChange()
{
  // Skipped while LoadFormFromCart fills the fields.
  if (FLoading)
    return;
  UpdatePreviewCounter(); // the length and the file may have changed, and so the status line
  pbWaveform->update();
}

void TCartEditForm::SetMarkerFromPreviewClick(int ATag)
{
  // ATag 1 to 6 stands for marker edit ATag - 1; any other value is ignored.
  if (ATag < 1 || ATag > 6)
    return;
  // The value comes from the playhead's position in ms and the effective duration; setting the
  // text also repaints the marker through MarkerEditChange.
  MarkerEdits[ATag - 1]->setText(FormatMarkerValue(MarkerValueFromPlayhead(FPreview->PositionMs(), EffectiveDurationSec())));
  UpdateWaveStatus();
  pbWaveform->update();
}

void TCartEditForm::GetMetaClick()
{
  // A second lookup is not started while one runs.
  if (LookupRunning())
    return;
  const QString title = TrimText(edtTitle->text());
  const QString artist = TrimText(edtArtist->text());
  const int cartID = FCart.ID;
  // The cover is downloaded only for a cart with a number, under the name TPendingCover gives that
  // number. Without one, coverMessage stays CART_NUMBER_NEEDED_FOR_COVER and is reported when a
  // cover is found.
  const QString download = cartID > 0 ? TPendingCover::NewFileName(cartID) : QString();
  const TInternetMetaLookup lookup = InternetMetaLookup();
  TInternetTrackMeta meta;
  QString message;
  QString coverMessage = CART_NUMBER_NEEDED_FOR_COVER;
  bool found = false;
  bool downloaded = false;
  bool completed = false;
  {
    ShowLookupRunning(true);
    // The guard enables the dialog again however the run ends, thrown errors included.
    const auto restore = qScopeGuard([this] { ShowLookupRunning(false); });
    // The window stays open for Cancel, which ends the lookup; one deadline bounds the
    // lookup and the cover download together.
    completed = FLookup.Run([&] {
      found = lookup.FetchTrackMetadata(title, artist, meta, message);
      if (found && !meta.CoverURL.isEmpty() && !download.isEmpty())
        downloaded = lookup.DownloadCoverToFile(meta.CoverURL, download, coverMessage);
    });
  }
  if (!completed || FCloseAfterLookup) {
    // Cancelled: what the lookup found is not used, and the dialog is asked to close.
    if (!download.isEmpty())
      QFile::remove(download);
    // The flag is cleared so the next lookup is not taken as cancelled; reject then goes through
    // the usual close question.
    if (std::exchange(FCloseAfterLookup, false))
      reject();
    return;
  }
  if (!found) {
    ShowLookupFoundNothing(message);
    return;
  }
  QStringList lines;
  // Only the year and the UK chart peak are filled in, and each only when the lookup gives a
  // positive value. Nothing is stored until Save.
  if (meta.ReleaseYear > 0) {
    edtYear->setText(QString::number(meta.ReleaseYear));
    lines << QStringLiteral("Year set to ") + QString::number(meta.ReleaseYear) + QStringLiteral(".");
  }
  if (meta.UKChartPosition > 0) {
    edtUKChart->setText(QString::number(meta.UKChartPosition));
    lines << QStringLiteral("UK chart peak set to ") + QString::number(meta.UKChartPosition) + QStringLiteral(".");
  }
  if (!meta.CoverURL.isEmpty()) {
    if (downloaded) {
      // The downloaded file becomes the pending cover: shown now, and put in place by StoreCart.
      FPendingCover.Take(download, cartID);
      LoadCoverPreview();
      lines << QStringLiteral("Cover downloaded.");
    } else {
      // A cover that was not downloaded in full leaves no file behind.
      if (!download.isEmpty())
        QFile::remove(download);
      if (!coverMessage.isEmpty())
        lines << QStringLiteral("Cover was found but could not be downloaded: ") + coverMessage;
    }
  }
  Prompter().ShowMessage(JoinLookupSummary(lines));
}

void TCartEditForm::ShowLookupRunning(bool ARunning)
{
  // The groups (Get Meta among them) and Save are disabled while the lookup runs; Cancel stays
  // enabled so that reject can end it.
  for (QWidget *part : {grpCover, grpMetadata, grpWaveform, grpMarkers, static_cast<QWidget *>(btnSave)})
    part->setEnabled(!ARunning);
  btnGetMeta->setText(ARunning ? QStringLiteral("Getting metadata...") : QStringLiteral("Get Meta"));
}

void TCartEditForm::reject()
{
  // A running lookup is ended first; the close is asked for once it has.
  if (LookupRunning()) {
    FCloseAfterLookup = true;
    FLookup.Cancel();
    return;
  }
  // With no lookup running, unsaved changes are asked about: close without saving, save and
  // accept, or stay open.
  switch (FUnsaved.AskBeforeClose()) {
  case ccClose: QDialog::reject(); break;
  case ccSaved: accept(); break;
  case ccStayOpen: break;
  }
}

QLineEdit *TCartEditForm::EntryEdit(int AEntry) const
{
  // Maps ReadCartEntries' entry numbers to edits; every number not listed here is a marker edit in
  // CART_MARKERS order.
  switch (AEntry) {
  case ceYear:
    return edtYear;
  case ceUKChart:
    return edtUKChart;
  case ceUSChart:
    return edtUSChart;
  case ceDuration:
    return edtDuration;
  case ceMaxStretch:
    return edtMaxStretch;
  case ceMaxShrink:
    return edtMaxShrink;
  default:
    return MarkerEdits.at(AEntry - ceFirstMarker);
  }
}

void TCartEditForm::SaveClick()
{
  // The dialog closes only when the cart was stored.
  if (StoreCart())
    accept();
}

bool TCartEditForm::StoreCart()
{
  // The numbers are read as typed, with the length of the file shown, once it has been read:
  // a field that does not read is refused and nothing is stored.
  FWaveform->WaitUntilRead();
  TCartEntryTexts texts;
  // The texts are gathered in entry order, so the refused index points back at the same edit.
  for (int i = 0; i < CART_ENTRY_COUNT; ++i)
    texts[i] = EntryEdit(i)->text();
  TCartMetaDef typed = FCart;
  int refused = -1;
  QString refusal;
  // A file's length counts only for a sound the loader accepted; otherwise 0 is passed.
  if (!ReadCartEntries(texts, FWaveform->Loaded() ? FWaveform->DurationSeconds() : 0.0, typed, refused, refusal)) {
    EntryEdit(refused)->setFocus();
    RefuseEntry(refusal);
    return false;
  }
  try {
    // FCart takes the form's values before the store; if the store throws, they stay in FCart but
    // nothing reaches the database.
    FCart = typed;
    FCart.Title = TrimText(edtTitle->text());
    FCart.Artist = TrimText(edtArtist->text());
    FCart.Album = TrimText(edtAlbum->text());
    FCart.Category = TrimText(edtCategory->text());
    FCart.FilePath = TrimText(edtFilePath->text());
    // An empty rating choice falls back to DEFAULT_SONG_RATING. Item type and end mode fall back
    // to song and smart cut for an index outside their value lists.
    FCart.SongRating = cmbRating->currentIndex() < 0 ? DEFAULT_SONG_RATING : NormalizeSongRating(cmbRating->currentText());
    FCart.ItemType = CART_ITEM_TYPE_VALUES.value(cmbItemType->currentIndex(), ITEM_TYPE_SONG);
    FCart.EndMode = CART_END_MODE_VALUES.value(cmbEndMode->currentIndex(), CART_END_MODE_SMART_CUT);
    FCart.AllowScheduling = chkAllowScheduling->isChecked();
    FCart.AllowTimeStretch = chkAllowTimeStretch->isChecked();
    // The store works on a copy, so the pending cover's path is set only on what is stored, and
    // FCart takes it after the action.
    TCartMetaDef saved = FCart;
    const bool newsBed = chkNewsBed->isChecked();
    RunDatabaseAction(QStringLiteral("save the cart"), [this, &saved, newsBed] {
      const auto store = [&saved] { SaveCartMeta(saved); };
      if (FPendingCover.Active()) {
        // A downloaded cover is put in place before the cart that names it is stored, and
        // taken back if the cart cannot be: a failure changes neither.
        saved.CoverPath = FPendingCover.RelativePath();
        FPendingCover.Commit(store);
      } else {
        store();
      }
      // Checked makes this cart the news bed. Unchecked clears the setting only when it pointed at
      // this cart, so another cart's setting is left alone.
      if (newsBed)
        SetNewsBedCartID(saved.ID);
      else if (GetNewsBedCartID() == saved.ID)
        SetNewsBedCartID(0);
    });
    FCart = saved;
  } catch (const std::exception &E) {
    // Any exception shows the reason and keeps the dialog open, with the typed values in place.
    Prompter().ShowError(FailureMessageForUser(QStringLiteral("Could not save the cart: "), E));
    return false;
  }
  return true;
}

void TCartEditForm::WavePaint(QPainter &APainter, int AWidth, int AHeight)
{
  const int w = AWidth;
  const int h = AHeight;
  const int lineHeight = APainter.fontMetrics().height();
  const QColor captionColor(0xC0, 0xC0, 0xC0);
  FWaveLabels.Clear();
  // Below 3 pixels either way, or with no sound, only the background is drawn, plus a one-line
  // message when there is room; the message says whether a read is still running.
  if (w < 3 || h < 3 || !FWaveform->Loaded()) {
    DrawWaveBackground(APainter, w, h);
    if (w >= 3 && h >= 3) {
      const QPoint at(12, h / 2 - 8);
      FWaveLabels.AddFixed(FWaveform->Reading() ? QStringLiteral("Reading the waveform...")
                                                : QStringLiteral("Waveform preview available for WAV carts."),
                           at, QRect(at, QSize(w - 24, lineHeight)), captionColor);
      FWaveLabels.Place(APainter.font(), APainter.device());
      FWaveLabels.Paint(APainter);
    }
    return;
  }
  // The columns are worked out off this thread for each width. The picture of them changes
  // only with them or with the size, so it is drawn once and copied by every repaint.
  FWaveform->SetWidth(w);
  // The cached picture is redrawn only when the size changed or WaveformChanged cleared it, since
  // a null image has an empty size.
  if (FWaveImage.size() != QSize(w, h)) {
    FWaveImage = QImage(w, h, QImage::Format_RGB32);
    QPainter image(&FWaveImage);
    DrawWaveColumns(image, w, h);
  }
  APainter.drawImage(0, 0, FWaveImage);

  // Every text is laid out by FWaveLabels, none over another or over a marker's line, each on
  // a plate of the background so that no channel's lines cross it: the channels' captions at
  // the top of their lanes (moved along past a line), then the markers' names beside their
  // lines (on the other side, or above or below, where another stands; the markers at one
  // point named together), then the playhead's.
  const int midY = h / 2;
  const QRect inside(2, 2, w - 4, h - 4); // no text comes within 2 pixels of an edge
  FWaveLabels.SetPlate(WAVE_BACKGROUND);
  FWaveLabels.Add(QStringLiteral("Left"), QPoint(8, 2), QRect(2, 2, w - 4, lineHeight), captionColor);
  FWaveLabels.Add(QStringLiteral("Right"), QPoint(8, midY + 2), QRect(2, midY + 2, w - 4, lineHeight), captionColor);

  // Markers, read from the edits so that typing moves them at once.
  const int lengthSec = EffectiveDurationSec();
  // Without a known length no marker can be placed.
  if (lengthSec > 0) {
    for (int i = 0; i < 6; ++i) {
      double value = 0;
      // Entries that do not read as a marker are not drawn.
      if (!ReadMarkerForDrawing(MarkerEdits[i]->text(), value))
        continue;
      // A marker past the end is drawn at the end: 200 in a 183 s cart sits where 183 would.
      value = std::min(value, double(lengthSec));
      const int x = WavePixelForPosition(value, lengthSec, w);
      const QColor color = QColor::fromRgb(CART_MARKERS[i].Color);
      APainter.setPen(color);
      APainter.drawLine(x, 0, x, h - 1);
      FWaveLabels.AddVerticalLine(x, 0, h - 1);
      FWaveLabels.AddMarkName(QString::fromLatin1(CART_MARKERS[i].WaveLabel), x, 4, h / 2 - lineHeight / 2, inside,
                              color, false,
                              QString::fromLatin1(CART_MARKERS[i].WaveLabel) + QStringLiteral(": ") +
                                  QString::fromLatin1(CART_MARKERS[i].Caption));
    }
  }

  const std::int64_t previewLength =
      FPreview->DurationMs() >= 1 ? FPreview->DurationMs() : std::int64_t(lengthSec) * 1000;
  if (previewLength >= 1) {
    // The playhead moves under the texts; only its own name keeps clear of the markers.
    const int x = WavePixelForPosition(double(FPreview->PositionMs()), double(previewLength), w);
    const QColor playhead(0xFF, 0x00, 0xFF);
    APainter.setPen(playhead);
    APainter.drawLine(x, 0, x, h - 1);
    FWaveLabels.AddMarkName(QStringLiteral("P"), x, 4, h - 18, inside, playhead);
  }
  FWaveLabels.Place(APainter.font(), APainter.device());
  FWaveLabels.Paint(APainter);
}

void TCartEditForm::DrawWaveBackground(QPainter &APainter, int AWidth, int AHeight)
{
  APainter.fillRect(0, 0, AWidth, AHeight, WAVE_BACKGROUND);
  // The centre line between the channels needs at least 3 pixels each way.
  if (AWidth < 3 || AHeight < 3)
    return;
  APainter.setPen(QColor(0x38, 0x38, 0x38));
  APainter.drawLine(0, AHeight / 2, AWidth - 1, AHeight / 2);
}

void TCartEditForm::DrawWaveColumns(QPainter &APainter, int AWidth, int AHeight)
{
  DrawWaveBackground(APainter, AWidth, AHeight);
  const int w = AWidth;
  const int midY = AHeight / 2;
  const int leftCentre = midY / 2;
  const int rightCentre = (AHeight - midY) / 2 + midY;
  // Full scale reaches 6 pixels short of half a channel's lane. For a 446-pixel box, midY is 223,
  // the centres are 111 and 334, and a sample of 32767 rises 105 pixels.
  const double scale = double(std::max(1, midY / 2 - 6)) / 32768.0;
  // Until the columns of a new width arrive, the ones at hand are stretched to it.
  const std::vector<TWaveColumn> &columns = FWaveform->Columns();
  const int columnsWidth = FWaveform->ColumnsWidth();
  QList<QLine> left;
  QList<QLine> right;
  left.reserve(w);
  right.reserve(w);
  // Positive samples go up, since y grows downward.
  const auto y = [scale](int ACentre, std::int16_t AValue) { return ACentre - int(RoundHalfEven(AValue * scale)); };
  for (int x = 0; x < w; ++x) {
    // Example: 1000 columns stretched over 1500 pixels give x 750 column 500.
    const std::size_t i = columnsWidth == w ? std::size_t(x) : std::size_t(std::int64_t(x) * columnsWidth / w);
    // With fewer columns than pixels, or none yet, drawing stops where the columns end.
    if (i >= columns.size())
      break;
    const TWaveColumn &c = columns[i];
    left.append(QLine(x, y(leftCentre, c.LeftMax), x, y(leftCentre, c.LeftMin)));
    right.append(QLine(x, y(rightCentre, c.RightMax), x, y(rightCentre, c.RightMin)));
  }
  APainter.setPen(QColor(0x7A, 0xFF, 0xA0));
  APainter.drawLines(left);
  APainter.setPen(QColor(0xFF, 0xD6, 0x66));
  APainter.drawLines(right);
}

bool EditCartDialog(QWidget *AOwner, int ACartID)
{
  // Modal; true only when the dialog closed through accept, which follows a save.
  TCartEditForm form(AOwner, ACartID);
  return form.exec() == QDialog::Accepted;
}

} // namespace tarvo
