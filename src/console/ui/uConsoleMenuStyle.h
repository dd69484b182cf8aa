#pragma once
// The look of the console's main menu: every entry, the top-level ones included, drawn flat
// in grey with white text. An entry that is highlighted, pressed or checked is #404040, a
// plain one #303030. A disabled entry keeps the plain background and has grey text, so it
// never looks like one that can be chosen. The text starts 6 pixels in and is centred
// vertically. An entry is as wide as its text plus 12 pixels and as high as a line of text
// plus 6, at least 20.

#include <QProxyStyle>

namespace tarvo {

class TConsoleMenuStyle : public QProxyStyle {
public:
  static constexpr unsigned PLAIN_COLOR = 0x303030;
  static constexpr unsigned STATE_COLOR = 0x404040;
  static constexpr unsigned DISABLED_TEXT_COLOR = 0x808080;

  TConsoleMenuStyle();

  void drawControl(ControlElement AElement, const QStyleOption *AOption, QPainter *APainter,
                   const QWidget *AWidget = nullptr) const override;
  void drawPrimitive(PrimitiveElement AElement, const QStyleOption *AOption, QPainter *APainter,
                     const QWidget *AWidget = nullptr) const override;
  QSize sizeFromContents(ContentsType AType, const QStyleOption *AOption, const QSize &ASize,
                         const QWidget *AWidget = nullptr) const override;
};

} // namespace tarvo
