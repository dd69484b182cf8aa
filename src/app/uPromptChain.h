#pragma once
// The record editors and the day-log editor ask for one field at a time with the single-line
// input query (caption, prompt, pre-filled value, OK and Cancel) through Prompter(). A chain
// of such questions fills one record: Cancel at any of them abandons the whole edit, so a
// caller stops at the first false answer and stores nothing. Answers come back trimmed.
//
// A number, a time or a word from a list is read by its field (uFieldEntry): taken as typed
// or refused with the field's sentence; a refusal ends the chain as Cancel does, so a value
// is never stored as a fallback the user did not see.

#include "uFieldEntry.h"

#include <QString>
#include <QStringList>

namespace tarvo {

// Two line breaks between a prompt and the help text listed under it.
inline const QString PROMPT_HELP_BREAK = QStringLiteral("\r\n\r\n");

class TPromptChain {
public:
  explicit TPromptChain(const QString &ACaption) : FCaption(ACaption) {}

  void SetCaption(const QString &ACaption) { FCaption = ACaption; }

  // False on Cancel; else AAnswer is the trimmed answer.
  bool Text(const QString &APrompt, const QString &APrefill, QString &AAnswer) const;
  // The same, read by AField: an answer too long for its column, or one the field's check
  // refuses (a name already taken), is refused here, before the next prompt, and ends the
  // chain.
  bool Text(const QString &APrompt, const QString &APrefill, const TTextField &AField, QString &AAnswer) const;
  // The prompt is shown with the field's range under its first line (a key's field, which has
  // a Refusal of its own, lists its choices instead). False on Cancel or on an answer that is
  // not a whole number within the field's bounds (refused with the field's sentence); else
  // AResult is the number.
  bool Number(const QString &APrompt, int APrefill, const TNumberField &AField, int &AResult) const;
  // A time of day; APrefill and the answer are seconds since midnight.
  bool Time(const QString &APrompt, int APrefill, const TTimeOfDayField &AField, int &ASeconds) const;
  // A yes/no setting, asked with Yes and No (not as a number to type), APrefill offered
  // first. A box with two answers has no Cancel: the chain goes on.
  void Switch(const QString &AQuestion, bool APrefill, bool &AResult) const;
  // False on Cancel or on a word the field does not take (refused); else AResult is the
  // answer as the store reads it.
  bool Choice(const QString &APrompt, const QString &APrefill, const TChoiceField &AField, QString &AResult) const;

private:
  QString FCaption;
};

} // namespace tarvo
