#include "uWholeNumberEdit.h"

#include <QIntValidator>
#include <QLocale>

namespace tarvo {

QValidator *WholeNumberValidator(int AMin, int AMax, QObject *AParent)
{
  auto *validator = new QIntValidator(AMin, AMax, AParent);
  // Numbers are read without group separators whatever the user's locale.
  validator->setLocale(QLocale::c());
  return validator;
}

} // namespace tarvo
