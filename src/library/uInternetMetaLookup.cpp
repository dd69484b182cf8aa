/*
 * Keeps one process-wide lookup set in a function-local static, so it is built on first use. A
 * scoped object swaps another set in and puts the earlier one back when it is destroyed.
 */
#include "uInternetMetaLookup.h"

namespace tarvo {

namespace {

TInternetMetaLookup &ActiveLookup()
{
  static TInternetMetaLookup lookup;
  return lookup;
}

} // namespace

const TInternetMetaLookup &InternetMetaLookup() { return ActiveLookup(); }

// Copies the active set before replacing it. Nested scopes therefore restore correctly when they
// end in reverse order.
TScopedInternetMetaLookup::TScopedInternetMetaLookup(TInternetMetaLookup ALookup) : FPrevious(ActiveLookup())
{
  ActiveLookup() = std::move(ALookup);
}

TScopedInternetMetaLookup::~TScopedInternetMetaLookup() { ActiveLookup() = FPrevious; }

QString JoinLookupSummary(const QStringList &ALines)
{
  if (ALines.isEmpty())
    return QStringLiteral("Metadata lookup finished, but no year, UK chart peak or cover was available.");
  return ALines.join(QStringLiteral("\r\n"));
}

} // namespace tarvo
