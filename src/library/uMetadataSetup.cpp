/*
 * Reads the carts flagged for metadata into display rows, tests which songs still lack a release
 * year, UK chart peak or cover, and fills one cart from an Internet lookup. A batch walk runs a
 * caller-supplied per-cart action over a row list and counts the outcomes. The row test and the
 * cart test apply the same rule, one to display cells and one to stored fields. The single-cart
 * update reads the cart, runs the network step (on the caller's runner when one is given), then
 * reads the cart again before writing, so nothing is written from a stale copy.
 */
#include "uMetadataSetup.h"

#include "uDatabaseAction.h"
#include "uDatabaseConfig.h"
#include "uInternetMetaLookup.h"
#include "uMetadataFetch.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <algorithm>

namespace tarvo {

namespace {

// A value of zero or below becomes an empty cell, which the row test counts as missing: a
// release_year of 0 gives "" and 1984 gives "1984".
QString PositiveOrEmpty(int AValue) { return AValue > 0 ? QString::number(AValue) : QString(); }

bool IsSong(const QString &AItemType) { return SameTextAscii(TrimText(AItemType), ITEM_TYPE_SONG); }

const QString CRLF = QStringLiteral("\r\n");

// Up to the first line break: a lookup's message holds one line per service.
QString FirstLine(const QString &AText)
{
  // Stops at the first CR or LF, so "a\r\nb" gives "a". Text with no line break, including empty
  // text, comes back whole.
  for (qsizetype i = 0; i < AText.size(); ++i)
    if (AText[i] == QLatin1Char('\r') || AText[i] == QLatin1Char('\n'))
      return AText.left(i);
  return AText;
}

// The cart as stored, read off the console's thread.
bool ReadCart(int ACartID, TCartMetaDef &ACart)
{
  return RunDatabaseAction(QStringLiteral("read cart %1").arg(ACartID), [ACartID, &ACart] {
    return TryGetCartMeta(ACartID, ACart);
  });
}

void SaveCart(TCartMetaDef &ACart)
{
  RunDatabaseAction(QStringLiteral("save cart %1").arg(ACart.ID), [&ACart] { SaveCartMeta(ACart); });
}

} // namespace

TMetadataSetupRows LoadMetadataSetupRows()
{
  EnsureSchedulerSchema();
  TMetadataSetupRows rows;
  TDbConnection db = OpenConfiguredDatabase();
  TDbQuery query(db);
  // COALESCE turns NULL columns into '' or 0, and a NULL rating into 'C' before it is normalized.
  // ORDER BY id keeps the rows in cart-number order.
  query.Exec(QStringLiteral(
      "SELECT id, COALESCE(item_type, '') AS item_type, COALESCE(title, '') AS title, "
      "COALESCE(artist, '') AS artist, COALESCE(category, '') AS category, "
      "COALESCE(release_year, 0) AS release_year, COALESCE(song_rating, 'C') AS song_rating, "
      "COALESCE(uk_chart_position, 0) AS uk_chart_position, COALESCE(us_chart_position, 0) AS us_chart_position, "
      "COALESCE(cover_path, '') AS cover_path, COALESCE(duration_sec, 0) AS duration_sec, "
      "COALESCE(file_path, '') AS file_path FROM carts WHERE COALESCE(needs_metadata, 0) <> 0 ORDER BY id"));
  while (query.Next()) {
    TMetadataSetupRow row;
    row.CartID = query.AsInt(0, 0);
    // The cell order must follow the TColumn values, because the row test reads cells by those
    // indexes. The cover cell holds only "Yes" or empty, never the path.
    row.Cells = {QString::number(row.CartID),
                 query.AsString(1),
                 query.AsString(2),
                 query.AsString(3),
                 query.AsString(4),
                 PositiveOrEmpty(query.AsInt(5, 0)),
                 NormalizeSongRating(query.AsString(6)),
                 PositiveOrEmpty(query.AsInt(7, 0)),
                 PositiveOrEmpty(query.AsInt(8, 0)),
                 TrimText(query.AsString(9)).isEmpty() ? QString() : QStringLiteral("Yes"),
                 QString::number(query.AsInt(10, 0)),
                 query.AsString(11)};
    rows.append(row);
  }
  return rows;
}

bool RowNeedsInternetMeta(const TMetadataSetupRow &ARow)
{
  using R = TMetadataSetupRow;
  // Non-songs and songs with a blank title never need a lookup, whatever their other cells hold.
  if (!IsSong(ARow.Cells[R::COL_TYPE]) || TrimText(ARow.Cells[R::COL_TITLE]).isEmpty())
    return false;
  return TrimText(ARow.Cells[R::COL_YEAR]).isEmpty() || TrimText(ARow.Cells[R::COL_UK_CHART]).isEmpty() ||
         TrimText(ARow.Cells[R::COL_COVER]).isEmpty();
}

bool CartNeedsInternetMeta(const TCartMetaDef &ACart)
{
  if (!IsSong(ACart.ItemType) || TrimText(ACart.Title).isEmpty())
    return false;
  return ACart.ReleaseYear <= 0 || ACart.UKChartPosition <= 0 || TrimText(ACart.CoverPath).isEmpty();
}

void MarkCartDone(int ACartID)
{
  TCartMetaDef cart;
  // A cart number of zero or below returns at once, without touching the database.
  if (ACartID <= 0 || !ReadCart(ACartID, cart))
    return;
  cart.NeedsMetadata = false;
  SaveCart(cart);
}

bool ApplyInternetMetaToCart(int ACartID, bool &AChanged, QString &AMessage, const TLongStepRunner &ARunLookup)
{
  // The outputs are cleared first, so every return leaves them defined.
  AChanged = false;
  AMessage.clear();
  TCartMetaDef cart;
  if (!ReadCart(ACartID, cart)) {
    AMessage = QStringLiteral("Cart not found.");
    return false;
  }
  // The skip cases return true, meaning the cart was looked at even though nothing was fetched.
  if (!IsSong(cart.ItemType)) {
    AMessage = QStringLiteral("Skipped: not a song.");
    return true;
  }
  if (TrimText(cart.Title).isEmpty()) {
    AMessage = QStringLiteral("Skipped: title is blank.");
    return true;
  }
  if (!CartNeedsInternetMeta(cart)) {
    AMessage = QStringLiteral("Skipped: metadata already filled.");
    return true;
  }

  // The network step: the lookup and, for a cart without a cover, the cover download.
  const TInternetMetaLookup lookup = InternetMetaLookup();
  // Decided from the first read of the cart. A cover added while the lookup runs is caught again
  // when the cover is applied.
  const bool wantsCover = TrimText(cart.CoverPath).isEmpty();
  TInternetTrackMeta meta;
  QString lookupMessage;
  bool found = false;
  bool coverTried = false;
  bool coverStored = false;
  QString coverPath;
  QString coverMessage;
  bool cancelled = false;
  const auto work = [&] {
    const TMetaLookupLimits limits(nullptr, METADATA_LOOKUP_DEADLINE_MS);
    found = lookup.FetchTrackMetadata(cart.Title, cart.Artist, meta, lookupMessage);
    const QString coverURL = TrimText(meta.CoverURL);
    // A download is tried only for a matched track that has a cover URL and a cart with no cover.
    coverTried = found && wantsCover && !coverURL.isEmpty();
    if (coverTried)
      coverStored = lookup.DownloadCoverForCart(coverURL, ACartID, coverPath, coverMessage);
    // Asked here, on the thread whose limits the caller may have set.
    cancelled = MetaLookupEndMessage() == LOOKUP_CANCELLED_MESSAGE;
  };
  // With no runner, the network step runs on this thread.
  if (ARunLookup)
    ARunLookup(work);
  else
    work();

  if (cancelled) {
    // Whatever came before the cancel may be partial: nothing of it is stored.
    AMessage = LOOKUP_CANCELLED_MESSAGE;
    return false;
  }
  if (!found) {
    AMessage = lookupMessage.isEmpty() ? QStringLiteral("No matching internet metadata was found.") : lookupMessage;
    return false;
  }
  // The lookup may have taken a minute: what was found goes into the cart as it is now, so
  // a change made meanwhile (at another console) stays, and a cart deleted meanwhile is not
  // written back.
  if (!ReadCart(ACartID, cart)) {
    AMessage = QStringLiteral("Cart not found.");
    return false;
  }
  // A found year replaces a stored one too, not only an empty one.
  if (meta.ReleaseYear > 0 && meta.ReleaseYear != cart.ReleaseYear) {
    cart.ReleaseYear = meta.ReleaseYear;
    AChanged = true;
  }
  if (meta.UKChartPosition > 0 && meta.UKChartPosition != cart.UKChartPosition) {
    cart.UKChartPosition = meta.UKChartPosition;
    AChanged = true;
  }
  // The downloaded cover is attached only if the re-read cart still has no cover. Otherwise the
  // cart's existing path stays.
  if (coverStored && TrimText(cart.CoverPath).isEmpty()) {
    cart.CoverPath = coverPath;
    AChanged = true;
  } else if (coverTried && !coverMessage.isEmpty()) {
    // Kept also when the year or peak is stored, so the missing cover is explained.
    AMessage = QStringLiteral("Cover found but could not be downloaded: ") + coverMessage;
  }
  if (AChanged) {
    SaveCart(cart); // the flag stays: the cart is listed until "Mark Done"
    return true;
  }
  // AMessage may already explain a failed cover download, and that explanation is kept.
  if (AMessage.isEmpty())
    AMessage = QStringLiteral("No new metadata was available.");
  return true;
}

int CountRowsNeedingInternetMeta(const TMetadataSetupRows &ARows)
{
  return static_cast<int>(std::count_if(ARows.cbegin(), ARows.cend(), RowNeedsInternetMeta));
}

TMetadataBatchResult GetMissingInternetMeta(const TMetadataSetupRows &ARows, const TMetadataBatchServices &AServices)
{
  TMetadataBatchResult result;
  // Only rows that need a lookup are counted, so the progress numbering skips the others. With 10
  // rows of which 3 need a lookup, the first status reads "1 of 3".
  const int total = CountRowsNeedingInternetMeta(ARows);
  int processed = 0;
  for (qsizetype i = 0; i < ARows.size(); ++i) {
    const TMetadataSetupRow &row = ARows[i];
    if (!RowNeedsInternetMeta(row)) {
      ++result.Skipped;
      continue;
    }
    ++processed;
    if (AServices.Progress)
      AServices.Progress(QStringLiteral("Getting metadata %1 of %2: cart %3 - %4")
                             .arg(processed)
                             .arg(total)
                             .arg(row.CartID)
                             .arg(row.Cells[TMetadataSetupRow::COL_TITLE]));
    bool changed = false;
    QString message;
    const bool looked = AServices.Apply(row.CartID, changed, message);
    // A cancelled lookup counts as neither a failure nor an update, and the walk ends there.
    if (!looked && message == LOOKUP_CANCELLED_MESSAGE) {
      // Stopped while this cart was looked up: nothing was stored for it, so it is not counted.
      result.Stopped = true;
      break;
    }
    if (!looked) {
      ++result.Failed;
      // Failed counts every failure, but only the first METADATA_FAILURE_EXAMPLES lines are kept.
      if (result.FailureLines.size() < METADATA_FAILURE_EXAMPLES)
        result.FailureLines << QStringLiteral("Cart %1: ").arg(row.CartID) + FirstLine(message);
    } else if (changed) {
      ++result.Updated;
    } else {
      ++result.Skipped;
    }
    // Stop is checked only after a row that was looked up, and only when more rows follow. A stop
    // request on the last row therefore leaves Stopped false.
    if (i + 1 < ARows.size() && AServices.StopRequested && AServices.StopRequested()) {
      result.Stopped = true;
      break;
    }
  }
  return result;
}

QString MetadataBatchSummary(const TMetadataBatchResult &AResult)
{
  // Lines are joined with CRLF. A blank line separates the counts from the failure lines.
  QString text = (AResult.Stopped ? QStringLiteral("Metadata lookup stopped.") : QStringLiteral("Metadata lookup complete.")) +
                 CRLF + QStringLiteral("Updated: %1").arg(AResult.Updated) + CRLF +
                 QStringLiteral("Skipped/no new data: %1").arg(AResult.Skipped) + CRLF +
                 QStringLiteral("Failed: %1").arg(AResult.Failed);
  if (!AResult.FailureLines.isEmpty())
    text += CRLF + CRLF + AResult.FailureLines.join(CRLF);
  return text;
}

} // namespace tarvo
