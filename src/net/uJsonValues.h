#pragma once
// Small JSON helpers shared by the web clients.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace tarvo {

// A scalar read as text: a string as it is, a number in its shortest decimal form (whole
// numbers without a fraction), true/false as "true"/"false"; anything else (null, missing,
// arrays, objects) is empty.
QString JsonScalarText(const QJsonValue &AValue);

// The members of an object whose order matters on the wire (QJsonObject sorts its keys).
using TJsonTextMembers = QList<QPair<QString, QString>>;
// A compact JSON object of text members, in the given order, UTF-8.
QByteArray JsonObjectText(const TJsonTextMembers &AMembers);

} // namespace tarvo
