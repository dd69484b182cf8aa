#pragma once
// Typing into a window's field the way a person does, one key at a time, so that whatever
// the field does with keys (a validator, a spin box's range) acts as it would for the user.
// Setting the text from the program would skip all of that.

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace tarvo::test {

inline void SendKey(QWidget *AWidget, int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier,
                    const QString &AText = QString())
{
  QKeyEvent press(QEvent::KeyPress, AKey, AModifiers, AText);
  QApplication::sendEvent(AWidget, &press);
  QKeyEvent release(QEvent::KeyRelease, AKey, AModifiers, AText);
  QApplication::sendEvent(AWidget, &release);
}

// Selects everything in AWidget (a line edit, a spin box), deletes it and types AText key by
// key. For ASCII the key code of a character is its upper-case code, as Qt numbers its keys.
inline void TypeOver(QWidget *AWidget, const QString &AText)
{
  SendKey(AWidget, Qt::Key_A, Qt::ControlModifier);
  SendKey(AWidget, Qt::Key_Delete);
  for (const QChar c : AText)
    SendKey(AWidget, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

} // namespace tarvo::test
