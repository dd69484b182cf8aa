#pragma once
// A row of like groups of controls (a caption over a field and its button, say) that wraps
// onto further lines when its width is too small for all of them.
//
// Every line holds the same number of groups (the last may hold fewer): as many as fit at
// their minimum widths, spread evenly over as few lines as that allows. A group is as wide as
// its share of the line, never wider than its maximum width (its designed width) and never
// narrower than its minimum; groups stand from the left, with the spacing between them. A
// line is as high as its tallest group. The height therefore depends on the width: a window
// that places the row asks heightForWidth.

#include <QLayout>
#include <QList>

namespace tarvo {

class TWrappingRow : public QLayout {
public:
  // AHorizontalSpacing between the groups of a line, AVerticalSpacing between lines, in pixels.
  TWrappingRow(QWidget *AParent, int AHorizontalSpacing, int AVerticalSpacing);
  ~TWrappingRow() override;
  TWrappingRow(const TWrappingRow &) = delete;
  TWrappingRow &operator=(const TWrappingRow &) = delete;

  // How many groups a line holds at the width AWidth (margins included).
  int GroupsPerLine(int AWidth) const;

  void addItem(QLayoutItem *AItem) override;
  int count() const override;
  QLayoutItem *itemAt(int AIndex) const override;
  QLayoutItem *takeAt(int AIndex) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int AWidth) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect &ARect) override;

private:
  // Lays the groups out in ARect (margins included) when APlace; answers the height used.
  int Arrange(const QRect &ARect, bool APlace) const;
  int WidestMinimum() const;

  QList<QLayoutItem *> FItems;
  int FHorizontalSpacing;
  int FVerticalSpacing;
};

} // namespace tarvo
