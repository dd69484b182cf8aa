#pragma once
// A one-line label whose text may be wider than the label: the text is cut with "…" where it
// no longer fits, never mid-word without a mark, and the whole text is the label's tooltip.

class QLabel;
class QString;

namespace tarvo {

// Shows AText in ALabel on one line, cut with "…" where it is wider than the label; the
// whole text is the label's tooltip, from which ElideAgain cuts it anew after a resize.
void SetElidedText(QLabel *ALabel, const QString &AText);
void ElideAgain(QLabel *ALabel);

} // namespace tarvo
