#pragma once
// The one rule for a window that holds work not yet stored (fields edited since they were
// loaded or saved, a take, a downloaded cover): closing it (its Close or Cancel button, the
// Escape key, the close box) asks first, through the prompter. Save stores the work and the
// window closes only when that worked; Discard closes without it; Cancel keeps the window
// open with the work as it is. A window with nothing unsaved closes without a question. The
// question says what is held and then asks for the store button by its name ("... not
// applied. Apply before closing?" over Apply, Discard and Cancel), so its words and its
// buttons cannot drift apart.
//
// A dialog holds one TUnsavedWork and asks it in its reject() (and, with AskBeforeReplacing,
// before another record takes the fields' place):
//
//   void TMyForm::reject()
//   {
//     switch (FUnsaved.AskBeforeClose()) {
//     case ccClose: QDialog::reject(); break;
//     case ccSaved: accept(); break; // as after the window's own Save
//     case ccStayOpen: break;
//     }
//   }

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace tarvo {

// What the window does after the question: close as cancelled, stay open, or close as after
// its own Save (the work was stored).
enum TCloseChoice { ccClose, ccStayOpen, ccSaved };

class TUnsavedWork {
public:
  // AWindow's input fields are the work (line edits, spin boxes, date and time fields, lists,
  // check boxes, editable text and grid cells); when they hold changes, the question, asked
  // under ACaption, is the sentence APending gives (what is held, e.g. "Cart 5 has changes that
  // are not saved.") followed by a request for AStore, the window's button that stores the
  // work ("Save", "Apply", "Import"); ASave is that button's work: it stores them, without
  // closing the window, and answers whether it did (a failure it has shown keeps the window
  // open).
  TUnsavedWork(QWidget *AWindow, const QString &ACaption, const QString &AStore, std::function<QString()> APending,
               std::function<bool()> ASave);

  // The fields as they stand now are what is stored (after loading, after a save).
  void MarkStored();
  // AField is no part of the work (a search box, a list to choose from).
  void Ignore(QWidget *AField);
  // Work besides the fields (a take, a chosen cover): held while AHeld says so.
  void AlsoHeld(std::function<bool()> AHeld);
  // The fields are work only while AStorable says there is a record to store them in (a
  // window with no record to show holds nothing to save).
  void OnlyWhile(std::function<bool()> AStorable);

  bool Pending() const;
  // Asks when work is pending (see above); Save runs ASave.
  TCloseChoice AskBeforeClose();
  // Asks the same ("... Save first?") before the window puts other work in the place of this
  // one (another record chosen in its list, a new one started, the list reloaded): true when it
  // may go on (nothing pending, or the work saved or discarded), false when the work stays as
  // it is (Cancel, or a save that failed).
  bool AskBeforeReplacing();

private:
  TCloseChoice Ask(const QString &AWhen);

  struct TField {
    QPointer<QWidget> Widget;
    QString Stored;
  };

  QWidget *FWindow;
  QString FCaption;
  QString FStore;
  std::function<QString()> FPending;
  std::function<bool()> FStorable;
  std::function<bool()> FSave;
  QList<TField> FFields;
  QList<QPointer<QWidget>> FIgnored;
  QList<std::function<bool()>> FHeld;
};

} // namespace tarvo
