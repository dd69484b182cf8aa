#pragma once
// The record editors ask for one field at a time with the single-line input query (caption,
// prompt, pre-filled value, OK and Cancel) through Prompter(). A chain of such questions fills
// one record: Cancel at any of them abandons the whole edit, so a caller stops at the first
// false answer and stores nothing. Answers come back trimmed; a number that does not read as
// a decimal integer takes the fallback the prompt names.

#include <QString>

namespace tarvo {

// Two line breaks between a prompt and the help text listed under it.
inline const QString PROMPT_HELP_BREAK = QStringLiteral("\r\n\r\n");

// A value refused at entry: the sentence is shown (and logged as a warning), and false comes
// back so the caller abandons the edit with nothing stored.
bool RefuseEntry(const QString &AMessage);

class TPromptChain {
public:
  explicit TPromptChain(const QString &ACaption) : FCaption(ACaption) {}

  void SetCaption(const QString &ACaption) { FCaption = ACaption; }

  // False on Cancel; else AAnswer is the trimmed answer.
  bool Text(const QString &APrompt, const QString &APrefill, QString &AAnswer) const;
  // False on Cancel; else AResult is the answer as an integer, or AFallback when it does not read.
  bool Int(const QString &APrompt, const QString &APrefill, int AFallback, int &AResult) const;
  bool Int(const QString &APrompt, int APrefill, int AFallback, int &AResult) const
  {
    return Int(APrompt, QString::number(APrefill), AFallback, AResult);
  }
  // As Int, but a number outside AMin..AMax (however many digits it has) is refused with
  // ARefusal (RefuseEntry) and gives false, as Cancel does: nothing is stored. Text that is no
  // number still takes AFallback.
  bool BoundedInt(const QString &APrompt, int APrefill, int AFallback, int AMin, int AMax, const QString &ARefusal,
                  int &AResult) const;
  // A yes/no switch asked as "1" or "0": any integer but 0 is yes, an unreadable answer AFallback.
  bool Switch(const QString &APrompt, bool APrefill, bool AFallback, bool &AResult) const;

private:
  QString FCaption;
};

} // namespace tarvo
