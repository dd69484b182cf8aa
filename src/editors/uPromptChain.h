#pragma once
// The record editors ask for one field at a time with the single-line input query (caption,
// prompt, pre-filled value, OK and Cancel) through Prompter(). A chain of such questions fills
// one record: Cancel at any of them abandons the whole edit, so a caller stops at the first
// false answer and stores nothing. Answers come back trimmed.
//
// A number or a word from a list is taken as typed or refused (RefuseEntry) with a
// sentence naming the field and what it takes; a refusal ends the chain as Cancel does, so a
// value is never stored as a fallback the user did not see.

#include "uFieldEntry.h"

#include <QString>
#include <QStringList>

namespace tarvo {

// Two line breaks between a prompt and the help text listed under it.
inline const QString PROMPT_HELP_BREAK = QStringLiteral("\r\n\r\n");

// A field of a prompt chain that takes a whole number from Min to Max. Field names it in the
// refusal ("The weight"); Refusal, when given, is the whole sentence instead (for a key, whose
// range is a list rather than two bounds).
struct TNumberField {
  TNumberField(const QString &AField, int AMin, int AMax, const QString &ARefusal = QString())
      : Field(AField), Min(AMin), Max(AMax), Refusal(ARefusal)
  {
  }

  QString Field;
  int Min;
  int Max;
  QString Refusal;
};

// A field that takes one word of a list. Normalize is the store's reading of the word: the
// answer is taken when it reads as a word other than the store's default for unknown text, or
// when it is that default itself (in any letter case); any other text is refused.
struct TChoiceField {
  QString Field;
  QStringList Words; // as named in the refusal
  QString (*Normalize)(const QString &) = nullptr;
};

class TPromptChain {
public:
  explicit TPromptChain(const QString &ACaption) : FCaption(ACaption) {}

  void SetCaption(const QString &ACaption) { FCaption = ACaption; }

  // False on Cancel; else AAnswer is the trimmed answer.
  bool Text(const QString &APrompt, const QString &APrefill, QString &AAnswer) const;
  // The prompt is shown with the field's range under its first line (a key's field, which has
  // a Refusal of its own, lists its choices instead). False on Cancel or on an answer that is
  // not a whole number within the field's bounds (refused with the field's sentence); else
  // AResult is the number.
  bool Number(const QString &APrompt, int APrefill, const TNumberField &AField, int &AResult) const;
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
