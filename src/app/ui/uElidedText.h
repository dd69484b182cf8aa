#pragma once
// The one rule for a text that may be wider than its room, wherever it is shown (a label, a
// cell of a list, a text painted on a drawing): where it does not fit it is cut at the right
// with "…", never cut unmarked, and the whole text is what its tooltip shows.

#include <QStyledItemDelegate>

class QFontMetrics;
class QLabel;
class QPainter;
class QString;

namespace tarvo {

// AText as it is shown in AWidth pixels: whole where it fits, else cut with "…"; empty when
// not even the "…" fits.
QString ElidedText(const QFontMetrics &AMetrics, const QString &AText, int AWidth);

// Draws AText on one line in ARect with AFlags (alignment), cut as ElidedText says to the
// width of ARect; true when it was cut.
bool DrawElidedText(QPainter &APainter, const QRect &ARect, int AFlags, const QString &AText);

// Shows AText in ALabel, cut with "…" where it needs more room than the label has: on one
// line, or for a word-wrapping label, in as many lines as the label holds. The whole text is
// the label's tooltip, from which ElideAgain cuts it anew after a resize.
void SetElidedText(QLabel *ALabel, const QString &AText);
void ElideAgain(QLabel *ALabel);

// The delegate of every list and grid: a cell's text is cut with "…" where it is wider than
// the cell, and a cut cell shows its whole text as its tooltip. A delegate that paints its
// cells itself derives from it, draws its text with DrawElidedText and says where the text
// goes through TextRect.
class TElidingDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool helpEvent(QHelpEvent *AEvent, QAbstractItemView *AView, const QStyleOptionViewItem &AOption,
                 const QModelIndex &AIndex) override;

protected:
  // The room of the cell's text; by default where the view's style draws an item's text,
  // inside its margins.
  virtual QRect TextRect(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const;
  // The text of the cell, whole.
  virtual QString CellText(const QModelIndex &AIndex) const;
};

// Gives AView the eliding delegate (for views that paint their cells the standard way).
void UseElidingDelegate(QAbstractItemView *AView);

} // namespace tarvo
