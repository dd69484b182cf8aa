#pragma once
// A row of controls placed in code on a panel. While the panel has the room the row was
// designed for, every control keeps its designed place and width. With less room the fields
// give way: each loses width in proportion to what it may lose, down to its minimum (never
// below the text of its caption), while buttons keep their width and the gaps between controls
// stay as designed. A caption over a field follows the field. The row is laid out again
// whenever the panel is resized, and the panel is never made narrower than the row at its
// narrowest.

#include <QList>
#include <QObject>

class QWidget;

namespace tarvo {

class TShrinkingRow : public QObject {
public:
  // A row on APanel (which owns it) that ends ARightMargin pixels before the panel's right edge.
  TShrinkingRow(QWidget *APanel, int ARightMargin);

  // Adds AControl, a child of the panel, at its present geometry, which is its designed
  // place; controls are added from left to right. AMinimumWidth 0 keeps its width (a
  // button); ACaption is a label placed over it.
  void Add(QWidget *AControl, int AMinimumWidth = 0, QWidget *ACaption = nullptr);
  // Where the row ends when every field is at its minimum.
  int MinimumRight() const;

  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  struct TItem {
    QWidget *Control;
    QWidget *Caption;
    int Gap;     // before the control, from the previous one's right edge (or from 0)
    int Width;   // designed
    int Minimum; // the least width
    int CaptionWidth;
  };
  // Lays the row out so that it ends at ARight at the most.
  void Place(int ARight) const;

  QWidget *FPanel;
  int FRightMargin;
  QList<TItem> FItems;
};

} // namespace tarvo
