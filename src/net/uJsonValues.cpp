/*
 * Turns JSON scalars into text and writes flat JSON objects whose members keep their given order.
 */
#include "uJsonValues.h"

#include "uTextUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace tarvo {

QString JsonScalarText(const QJsonValue &AValue)
{
  switch (AValue.type()) {
  case QJsonValue::String:
    return AValue.toString();
  case QJsonValue::Bool:
    return AValue.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QJsonValue::Double: {
    const double value = AValue.toDouble();
    // Whole numbers under 9e15 in size print as integers, so 3.0 gives "3"; the bound keeps them
    // exact in a double and within qint64.
    if (std::abs(value) < 9.0e15 && value == std::trunc(value))
      return QString::number(static_cast<qint64>(value));
    return FloatToStrDot(value);
  }
  default:
    return QString();
  }
}

namespace {

// A JSON string literal with Qt's escaping: the text wrapped in a one-element array, whose
// brackets are then cut off.
QByteArray JsonStringLiteral(const QString &AText)
{
  // Example: the text a"b gives the array ["a\"b"], and cutting the first and last byte leaves
  // "a\"b".
  const QByteArray array = QJsonDocument(QJsonArray{AText}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray JsonObjectText(const TJsonTextMembers &AMembers)
{
  // An empty member list gives {}.
  QByteArray text = "{";
  for (qsizetype i = 0; i < AMembers.size(); ++i) {
    if (i > 0)
      text += ',';
    text += JsonStringLiteral(AMembers[i].first);
    text += ':';
    text += JsonStringLiteral(AMembers[i].second);
  }
  text += '}';
  return text;
}

} // namespace tarvo
