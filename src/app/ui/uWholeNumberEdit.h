#pragma once
// A line edit that holds a whole number (a port, a bit rate) takes only digits within its
// range as they are typed. Text set by the program is not checked by the validator, so the
// dialog still reads the field with ReadWholeNumber (uFieldEntry.h) when it uses it.

#include <QValidator>

namespace tarvo {

// Letters, a sign below AMin and more digits than AMax has are refused at the keyboard; a
// number of the right length but outside AMin..AMax can be typed on the way to another one.
QValidator *WholeNumberValidator(int AMin, int AMax, QObject *AParent);

} // namespace tarvo
