/*
 * Replaces the native drawing of the console's menu bar and popup menus and passes everything else
 * to QProxyStyle. drawControl paints each menu or menu-bar item itself: a background, then the
 * entry text taken from EntryText. sizeFromContents measures that same text, so an entry's size
 * always fits what is painted. Panels, frames and empty areas are filled with the plain colour, so
 * no native border or background shows around or past the entries.
 */
#include "uConsoleMenuStyle.h"

#include "uConsoleShell.h"

#include <QPainter>
#include <QStyleOptionMenuItem>
#include <algorithm>

namespace tarvo {

namespace {

// Painting and sizing both take the text from here, so the measured width always matches the drawn
// text.
QString EntryText(const QStyleOptionMenuItem &AItem)
{
  // A shortcut would follow a tab; the console's entries have none, so it is dropped.
  const QString caption = AItem.text.section(QLatin1Char('\t'), 0, 0);
  return MenuEntryText(caption, AItem.checked, AItem.checkType == QStyleOptionMenuItem::Exclusive);
}

bool IsEnabled(const QStyleOptionMenuItem &AItem) { return AItem.state & QStyle::State_Enabled; }

// The state colour needs the entry to be enabled. A disabled entry that is checked or under the
// mouse stays plain.
bool DrawnInAnyState(const QStyleOptionMenuItem &AItem)
{
  return IsEnabled(AItem) && ((AItem.state & (QStyle::State_Selected | QStyle::State_Sunken)) || AItem.checked);
}

} // namespace

TConsoleMenuStyle::TConsoleMenuStyle() : QProxyStyle() {}

void TConsoleMenuStyle::drawControl(ControlElement AElement, const QStyleOption *AOption, QPainter *APainter,
                                    const QWidget *AWidget) const
{
  const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(AOption);
  // qstyleoption_cast gives null for any other option type, so only genuine menu item options are
  // painted here. The rest fall through to the checks below.
  if (item != nullptr && (AElement == CE_MenuItem || AElement == CE_MenuBarItem)) {
    const QRect r = item->rect;
    // The font and pen set below are undone by restore, so they do not carry into later painting
    // with the same painter.
    APainter->save();
    APainter->fillRect(r, QColor::fromRgb(DrawnInAnyState(*item) ? STATE_COLOR : PLAIN_COLOR));
    // A separator gets only the background fill, so it shows as a strip of the entry's colour with
    // no line.
    if (item->menuItemType != QStyleOptionMenuItem::Separator) {
      APainter->setFont(item->font);
      APainter->setPen(IsEnabled(*item) ? QColor(Qt::white) : QColor::fromRgb(DISABLED_TEXT_COLOR));
      const QFontMetrics fm(item->font);
      // Centring: with a 24-pixel entry and a 16-pixel line height, the text box starts 4 pixels
      // below the entry's top.
      const int top = r.top() + (r.height() - fm.height()) / 2;
      APainter->drawText(QRect(r.left() + 6, top, r.width() - 6, fm.height()), Qt::AlignLeft | Qt::AlignTop,
                         EntryText(*item));
    }
    APainter->restore();
    return;
  }
  // Without this fill, the native background would show past the last entry.
  if (AElement == CE_MenuBarEmptyArea || AElement == CE_MenuEmptyArea) {
    APainter->fillRect(AOption->rect, QColor::fromRgb(PLAIN_COLOR));
    return;
  }
  QProxyStyle::drawControl(AElement, AOption, APainter, AWidget);
}

void TConsoleMenuStyle::drawPrimitive(PrimitiveElement AElement, const QStyleOption *AOption, QPainter *APainter,
                                      const QWidget *AWidget) const
{
  if (AElement == PE_PanelMenu || AElement == PE_PanelMenuBar || AElement == PE_FrameMenu) {
    APainter->fillRect(AOption->rect, QColor::fromRgb(PLAIN_COLOR));
    return;
  }
  QProxyStyle::drawPrimitive(AElement, AOption, APainter, AWidget);
}

QSize TConsoleMenuStyle::sizeFromContents(ContentsType AType, const QStyleOption *AOption, const QSize &ASize,
                                          const QWidget *AWidget) const
{
  const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(AOption);
  // Separators are left out here, so they keep the base style's size.
  if (item != nullptr && (AType == CT_MenuItem || AType == CT_MenuBarItem) &&
      item->menuItemType != QStyleOptionMenuItem::Separator) {
    const QFontMetrics fm(item->font);
    // The width is 6 pixels on each side of the text: 80 pixels of text give 92. For the height, a
    // 13-pixel line gives 19, raised to 20; a 16-pixel line gives 22.
    const int width = fm.horizontalAdvance(EntryText(*item)) + 12;
    const int height = std::max(fm.height() + 6, 20);
    return {width, height};
  }
  return QProxyStyle::sizeFromContents(AType, AOption, ASize, AWidget);
}

} // namespace tarvo
