/*
 * Builds the library grid's rows from the carts table and the media folder's WAV files, and turns
 * a loose file into a new cart. ReadLibraryRows does the reading; LoadLibraryRows runs it as a
 * database action, while SearchLibraryRows runs it on the calling thread and converts
 * EDatabaseError under the same action name. LibraryColumnWidths sizes the grid's columns to its
 * client width.
 */
#include "uLibraryList.h"

#include "uAppPaths.h"
#include "uCartStore.h"
#include "uDatabaseAction.h"
#include "uDatabaseConfig.h"
#include "uErrors.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstdint>

namespace tarvo {

namespace {

const QString LOAD_THE_LIBRARY = QStringLiteral("load the library");

// A year or chart position of 0 or below shows as an empty cell, not "0".
QString PositiveOrEmpty(int AValue) { return AValue >= 1 ? QString::number(AValue) : QString(); }

} // namespace

QStringList LibraryColumnHeaders()
{
  return {QStringLiteral("Cart"),   QStringLiteral("Type"),   QStringLiteral("Title"), QStringLiteral("Artist"),
          QStringLiteral("Category"), QStringLiteral("Year"), QStringLiteral("Rating"), QStringLiteral("UK"),
          QStringLiteral("US"),     QStringLiteral("File"),   QStringLiteral("Length")};
}

namespace {

TLibraryRows ReadLibraryRows(const QString &ASearchText)
{
  EnsureSchedulerSchema();
  // The search is lowered once here and each candidate text in matchesSearch, so matching ignores
  // ASCII case; an empty search matches everything.
  const QString search = AsciiLower(TrimText(ASearchText));
  const auto matchesSearch = [&search](const QString &AText) {
    return search.isEmpty() || AsciiLower(AText).contains(search);
  };

  TLibraryRows rows;
  QSet<QString> usedFiles;
  {
    TDbConnection db = OpenConfiguredDatabase();
    TDbQuery query(db);
    query.Exec(QStringLiteral(
        "SELECT id, COALESCE(item_type, '') AS item_type, COALESCE(title, '') AS title, "
        "COALESCE(artist, '') AS artist, COALESCE(category, '') AS category, "
        "COALESCE(release_year, 0) AS release_year, COALESCE(song_rating, 'C') AS song_rating, "
        "COALESCE(uk_chart_position, 0) AS uk_chart_position, COALESCE(us_chart_position, 0) AS us_chart_position, "
        "COALESCE(file_path, '') AS file_path, COALESCE(duration_sec, 0) AS duration_sec FROM carts ORDER BY id"));
    // Read by position (the order of the SELECT): a lookup by name per cell would cost more
    // than the rest of the row on a large station, at every keystroke of the search.
    while (query.Next()) {
      const int id = query.AsInt(0, 0);
      const QString title = query.AsString(2);
      const QString artist = query.AsString(3);
      const QString category = query.AsString(4);
      const QString filePath = query.AsString(9);
      // Each cart's file name is recorded before the search filter, so a loose file stays hidden
      // even when the cart naming it is filtered out, e.g. "music/Song.WAV" hides "song.wav".
      if (!filePath.isEmpty())
        usedFiles.insert(AsciiLower(FileNameOfPath(filePath)));
      const QString idText = QString::number(id);
      const QChar sp = QLatin1Char(' ');
      // The cart is matched on one string joining number, title, artist, category and path with
      // spaces, so a search can span fields: "12 Hello" matches cart 12 titled "Hello".
      if (!search.isEmpty() && !matchesSearch(idText + sp + title + sp + artist + sp + category + sp + filePath))
        continue;
      TLibraryRow row;
      row.CartID = id;
      row.Cells = {idText,
                   query.AsString(1),
                   title,
                   artist,
                   category,
                   PositiveOrEmpty(query.AsInt(5, 0)),
                   NormalizeSongRating(query.AsString(6)),
                   PositiveOrEmpty(query.AsInt(7, 0)),
                   PositiveOrEmpty(query.AsInt(8, 0)),
                   filePath,
                   SecToMMSS(query.AsInt(10, 0))};
      rows.append(row);
    }
  }

  // Top level of the media folder only; "*.wav" in any case, as the files were named on the
  // system that copied them in.
  const QDir media(AppMediaFolder());
  // Sorted by name ignoring case, so the loose files follow the carts in name order.
  const QStringList names = media.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QString &name : names) {
    if (usedFiles.contains(AsciiLower(name)))
      continue;
    const QString base = FileNameWithoutExtension(name);
    // Matched on the base name and the full name, so "jingle" and "jingle.wav" both find
    // "jingle.wav".
    if (!matchesSearch(base + QLatin1Char(' ') + name))
      continue;
    TLibraryRow row;
    // All cells start empty and CartID stays 0, which IsLooseFile reads as a loose file.
    row.Cells = QStringList(LIBRARY_COLUMN_COUNT, QString());
    row.Cells[lcType] = QStringLiteral("file");
    row.Cells[lcTitle] = base;
    row.Cells[lcFile] = name;
    rows.append(row);
  }
  return rows;
}

} // namespace

TLibraryRows LoadLibraryRows(const QString &ASearchText)
{
  return RunDatabaseAction(LOAD_THE_LIBRARY, [&ASearchText] { return ReadLibraryRows(ASearchText); });
}

TLibraryRows SearchLibraryRows(const QString &ASearchText)
{
  try {
    return ReadLibraryRows(ASearchText);
  } catch (const EDatabaseError &E) {
    // Rethrown as what TellDatabaseFailure builds for the same action name, so both entry points
    // report a failure alike.
    throw TellDatabaseFailure(LOAD_THE_LIBRARY, E);
  }
}

QList<int> LibraryColumnWidths(int AClientWidth)
{
  // Widths below 400 count as 400; the title column grows above w = 900 and the artist column
  // above w = 1120, keeping 150 and 120 below that.
  const int w = std::max(AClientWidth, 400);
  QList<int> widths = {58, 76, std::max((w - 600) / 2, 150), std::max((w - 640) / 4, 120), 110, 58, 58, 42, 42};
  int rest = w;
  for (const int width : widths)
    rest -= width;
  // File gets what the first nine columns leave minus 78, or 180 when that is 257 or less, and
  // Length gets 64: w = 1600 leaves 416, so File is 338; w = 1000 leaves 236, so File is 180.
  widths << (rest > 257 ? rest - 78 : 180) << 64;
  return widths;
}

bool AllocateLibraryFileToCart(const QString &AFileName, int &ACartID)
{
  ACartID = 0;
  // ACartID stays 0 on each false return below.
  if (TrimText(AFileName).isEmpty())
    return false;
  // The name is joined to the media folder, so only a name that is there as a regular file goes
  // on.
  if (!QFileInfo(AppMediaFolder() + QLatin1Char('/') + AFileName).isFile())
    return false;

  TCartMetaDef cart;
  cart.FilePath = AFileName;
  cart.Title = FileNameWithoutExtension(AFileName);
  cart.SongRating = DEFAULT_SONG_RATING;
  cart.ItemType = ITEM_TYPE_MEDIA;
  cart.EndMode = CART_END_MODE_SMART_CUT;
  cart.AllowTimeStretch = true;
  cart.MaxStretchPct = DEFAULT_MAX_STRETCH_PCT;
  cart.MaxShrinkPct = DEFAULT_MAX_SHRINK_PCT;
  cart.AllowScheduling = true;
  cart.NeedsMetadata = true;
  // The lowest number from 1 upwards, whatever the cart ranges say; searched and stored in
  // one step, so two consoles dropping files at once get two carts.
  ACartID = FindFirstFreeCartID(cart, 1, INT32_MAX);
  // A result of 0 or below from FindFirstFreeCartID is reported as false.
  return ACartID > 0;
}

} // namespace tarvo
