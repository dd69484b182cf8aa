/*
 * Reads carts from the carts table into TCartInfo records, turns them into the texts and pixel
 * layout of a wall tile, and pages a 24-tile wall through the configured cart ranges.
 * TCartWallModel keeps the range list, the chosen range (by both index and ID), the page start and
 * the page's tiles. Every page move goes through LoadPage, which changes this state only after the
 * database read has returned. Separate helpers decide whether a media path lies inside the media
 * folder and whether another cart points at the same audio file, and they build the drag data for
 * cart numbers and library files.
 */
#include "uCartWall.h"

#include "uAppPaths.h"
#include "uDatabaseAction.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace tarvo {

namespace {

// The columns of a cart as the console reads them; NULLs come back as the empty value's.
const QString CART_INFO_COLUMNS = QStringLiteral(
    "SELECT id, COALESCE(item_type, '') AS item_type, COALESCE(title, '') AS title, "
    "COALESCE(file_path, '') AS file_path, COALESCE(cover_path, '') AS cover_path, "
    "COALESCE(album, '') AS album, COALESCE(artist, '') AS artist, "
    "COALESCE(category, '') AS category, COALESCE(intro_start_sec, 0) AS intro_start_sec, "
    "COALESCE(release_year, 0) AS release_year, COALESCE(song_rating, 'C') AS song_rating, "
    "COALESCE(uk_chart_position, 0) AS uk_chart_position, COALESCE(us_chart_position, 0) AS us_chart_position, "
    "COALESCE(intro_marker_sec, 0) AS intro_marker_sec, "
    "COALESCE(outro_marker_sec, 0) AS outro_marker_sec, "
    "COALESCE(outro_end_sec, 0) AS outro_end_sec, "
    "COALESCE(hook_start_sec, 0) AS hook_start_sec, "
    "COALESCE(hook_end_sec, 0) AS hook_end_sec, "
    "COALESCE(end_mode, 'smart_cut') AS end_mode, "
    "COALESCE(duration_sec, 0) AS duration_sec FROM carts ");

// The row must come from a query built on CART_INFO_COLUMNS, since every field is fetched by that
// list's column name. The playout length is derived last because it depends on the item type,
// outro, outro end, hook end and end mode read just above.
void ReadCartInfo(const TDbQuery &AQuery, TCartInfo &AInfo)
{
  // Columns are read by name; the numeric readers pass 0 as the default.
  const auto text = [&AQuery](const char *AColumn) { return AQuery.AsString(QLatin1String(AColumn)); };
  const auto whole = [&AQuery](const char *AColumn) { return AQuery.AsInt(QLatin1String(AColumn), 0); };
  const auto seconds = [&AQuery](const char *AColumn) { return AQuery.AsFloat(QLatin1String(AColumn), 0.0); };
  AInfo.HasData = true;
  AInfo.CartID = whole("id");
  AInfo.ItemType = text("item_type");
  AInfo.Title = text("title");
  AInfo.FilePath = text("file_path");
  AInfo.CoverPath = text("cover_path");
  AInfo.Album = text("album");
  AInfo.Artist = text("artist");
  AInfo.Category = text("category");
  AInfo.ReleaseYear = whole("release_year");
  AInfo.SongRating = NormalizeSongRating(text("song_rating"));
  AInfo.UKChartPosition = whole("uk_chart_position");
  AInfo.USChartPosition = whole("us_chart_position");
  AInfo.IntroStartSec = seconds("intro_start_sec");
  AInfo.IntroSec = seconds("intro_marker_sec");
  AInfo.OutroSec = seconds("outro_marker_sec");
  AInfo.OutroEndSec = seconds("outro_end_sec");
  AInfo.HookStartSec = seconds("hook_start_sec");
  AInfo.HookEndSec = seconds("hook_end_sec");
  AInfo.EndMode = NormalizeCartEndMode(text("end_mode"));
  AInfo.DurationSec = whole("duration_sec");
  AInfo.PlayoutDurationSec = ResolveCartPlayoutDurationForItem(AInfo.ItemType, AInfo.DurationSec, AInfo.OutroSec,
                                                               AInfo.OutroEndSec, AInfo.HookEndSec, AInfo.EndMode);
}

int RightEdge(const QRect &ARect) { return ARect.x() + ARect.width(); }
int BottomEdge(const QRect &ARect) { return ARect.y() + ARect.height(); }

// Content is the tile inset by AInsetX at the sides and AInsetY at top and bottom. Text runs 6
// pixels in from either side of the content, and the bottom line sits one line plus 2 pixels above
// the content's bottom edge.
TCartTileGeometry TileGeometry(const QRect &ATile, int AInsetX, int AInsetY, int ALineHeight)
{
  TCartTileGeometry g;
  g.Tile = ATile;
  g.Content = ATile.adjusted(AInsetX, AInsetY, -AInsetX, -AInsetY);
  g.LineHeight = ALineHeight;
  g.TextLeft = g.Content.x() + 6;
  g.TextRight = RightEdge(g.Content) - 6;
  // Example with line height 16 and content at y 0: at 60 pixels high, BottomY = 42 and the count
  // below is (42 - 4 + 2) / 16 = 2 lines. At 100 high, BottomY = 82 and the count is 5, which is
  // the cap. A line height of 0 or less gives 0 lines.
  g.BottomY = BottomEdge(g.Content) - ALineHeight - 2;
  // A short tile (a small screen) shows fewer lines rather than lines over one another: a
  // line fits when its text (the line less its 2-pixel gap) ends above the bottom line.
  g.TextLines = ALineHeight > 0 ? std::clamp((g.BottomY - (g.Content.y() + 4) + 2) / ALineHeight, 0, 5) : 0;
  return g;
}

// Returned by reference for a slot outside the page, so it has to outlive every caller; a
// namespace-scope constant does.
const TCartInfo EMPTY_CART_INFO;

} // namespace

// The record is cleared first, so a false result leaves only CartID set. A number below 1 returns
// before any database access.
bool TryLoadCartInfoFromSQLite(int ACartID, TCartInfo &AInfo)
{
  AInfo = TCartInfo();
  AInfo.CartID = ACartID;
  if (ACartID <= 0)
    return false;
  // The lambda's result is returned: false when no row has this id.
  return RunDatabaseAction(QStringLiteral("read the cart"), [ACartID, &AInfo] {
    TDbConnection db = OpenConfiguredDatabase();
    TDbQuery query(db);
    query.Exec(CART_INFO_COLUMNS + QStringLiteral("WHERE id = :id"), {{QStringLiteral(":id"), ACartID}});
    if (!query.Next())
      return false;
    ReadCartInfo(query, AInfo);
    return true;
  });
}

// The comparisons ignore ASCII case. Links and jingles share one colour, and any other type,
// including an empty one, gets the last colour.
unsigned CartItemColor(const QString &AItemType)
{
  if (SameTextAscii(AItemType, ITEM_TYPE_LINK) || SameTextAscii(AItemType, ITEM_TYPE_JINGLE))
    return 0x2070C0;
  if (SameTextAscii(AItemType, ITEM_TYPE_ADVERT))
    return 0xC84040;
  if (SameTextAscii(AItemType, ITEM_TYPE_NEWS))
    return 0xC860C8;
  if (SameTextAscii(AItemType, ITEM_TYPE_MEDIA))
    return 0x808080;
  return 0x049A04;
}

QString FormatMarkerSeconds(double ASeconds)
{
  const double value = ASeconds < 0 || std::isnan(ASeconds) ? 0.0 : ASeconds;
  const double whole = std::nearbyint(value);
  if (std::fabs(value - whole) < 0.0005)
    return QString::number(whole, 'f', 0);
  QString text = QString::number(value, 'f', 3);
  while (text.endsWith(QLatin1Char('0')))
    text.chop(1);
  // Rounding to three places can leave only zeros: 12.9995 is exactly 0.0005 from 13, so it misses
  // the test above, prints "13.000", loses its zeros and then this point.
  if (text.endsWith(QLatin1Char('.')))
    text.chop(1);
  return text;
}

// A year or chart position of 0 or less counts as absent. The rating is skipped only when it is
// blank after trimming. Example: year 1984 and UK 3 alone give "1984  UK 3".
QString CartDetailLine(const TCartInfo &AInfo)
{
  QStringList parts;
  if (AInfo.ReleaseYear > 0)
    parts << QString::number(AInfo.ReleaseYear);
  if (!TrimText(AInfo.SongRating).isEmpty())
    parts << QStringLiteral("Rating ") + NormalizeSongRating(AInfo.SongRating);
  if (AInfo.UKChartPosition > 0)
    parts << QStringLiteral("UK ") + QString::number(AInfo.UKChartPosition);
  if (AInfo.USChartPosition > 0)
    parts << QStringLiteral("US ") + QString::number(AInfo.USChartPosition);
  return parts.join(QStringLiteral("  "));
}

QString CartIntroText(const TCartInfo &AInfo)
{
  // The intro length is measured from the cue and never goes negative. Intro end 10.5 with cue 2
  // shows "Intro 8.5"; a cue past the intro end shows "Intro 0".
  return QStringLiteral("Intro ") + FormatMarkerSeconds(std::max(0.0, AInfo.IntroSec - AInfo.IntroStartSec));
}

QString CartExtroText(const TCartInfo &AInfo) { return QStringLiteral("Extro ") + FormatMarkerSeconds(AInfo.OutroSec); }

// A record without data gets no tooltip. Blank lines are dropped, but kept lines go in untrimmed.
// The last line is always added and puts the cart number between the two marker texts, e.g. "Intro
// 8.5  Cart 1001  Extro 180".
QString CartTileToolTip(const TCartInfo &AInfo, int ACartNo)
{
  if (!AInfo.HasData)
    return QString();
  QStringList lines;
  for (const QString &line : {AInfo.Title, AInfo.Album, AInfo.Artist, CartDetailLine(AInfo), AInfo.Category})
    if (!TrimText(line).isEmpty())
      lines << line;
  lines << CartIntroText(AInfo) + QStringLiteral("  Cart ") + QString::number(ACartNo) + QStringLiteral("  ") +
               CartExtroText(AInfo);
  return lines.join(QLatin1Char('\n'));
}

// The cover's top sits one line plus 8 pixels below the content top. The cover is the smallest of
// three sizes: what fits above the bottom line with 4 pixels to spare, the content width less 16,
// and the maximum. Below the minimum no cover is placed and the text keeps its full width.
TCartTileGeometry CartTileGeometry(const QRect &ACell, int ALineHeight, bool ACoverFileExists)
{
  TCartTileGeometry g = TileGeometry(ACell.adjusted(6, 6, -6, -6), 6, 5, ALineHeight);
  if (!ACoverFileExists)
    return g;
  const int coverTop = g.Content.y() + ALineHeight + 8;
  const int size = std::min({g.BottomY - coverTop - 4, g.Content.width() - 16, CART_TILE_MAX_COVER});
  if (size < CART_TILE_MIN_COVER)
    return g;
  // The square sits 8 pixels in from the content's right edge, and the text now stops 6 pixels
  // short of it.
  g.Cover = QRect(RightEdge(g.Content) - size - 8, coverTop, size, size);
  g.TextRight = g.Cover.x() - 6;
  return g;
}

TCartTileGeometry CartDragTileGeometry(int ALineHeight)
{
  // The tile is the picture inset by 4 on each side (150 x 80 gives 142 x 72 at 4,4), and the
  // content is inset 5 more.
  return TileGeometry(QRect(4, 4, CART_DRAG_PICTURE_WIDTH - 8, CART_DRAG_PICTURE_HEIGHT - 8), 5, 5, ALineHeight);
}

// The wall.

bool TCartWallModel::SelectedRangeValid() const
{
  // This must hold before FCartRanges is indexed with FSelectedRangeIndex.
  return FSelectedRangeIndex >= 0 && FSelectedRangeIndex < FCartRanges.size();
}

void TCartWallModel::RefreshCartRangeList()
{
  // If this read throws, the assignment is skipped and all state stays as it was.
  FCartRanges = RunDatabaseAction(QStringLiteral("load the cart ranges"), [] {
    TCartRangeArray ranges;
    GetCartRanges(ranges);
    return ranges;
  });
  // With no ranges the page falls back to start 1 and nothing is chosen.
  if (FCartRanges.isEmpty()) {
    FCurrentCartRangeID = 0;
    FCartPageStartID = 1;
    FSelectedRangeIndex = -1;
    return;
  }
  // On the first load the first range is chosen, starting on its first page.
  if (FCurrentCartRangeID == 0) {
    FCurrentCartRangeID = FCartRanges.first().ID;
    FCartPageStartID = FCartRanges.first().StartID;
  }
  // The chosen range is found by ID, not by position, so a reordered list keeps the same range
  // chosen at its new index. The page is kept unless it now lies outside the range's bounds.
  for (int i = 0; i < FCartRanges.size(); ++i) {
    const TCartRangeDef &range = FCartRanges[i];
    if (range.ID != FCurrentCartRangeID)
      continue;
    FSelectedRangeIndex = i;
    if (FCartPageStartID < range.StartID || FCartPageStartID > range.EndID)
      FCartPageStartID = range.StartID;
    return;
  }
  // The chosen ID is no longer in the list, so the first range is chosen instead.
  FCurrentCartRangeID = FCartRanges.first().ID;
  FCartPageStartID = FCartRanges.first().StartID;
  FSelectedRangeIndex = 0;
}

void TCartWallModel::LoadCartDataFromSQLite()
{
  // The range list is loaded lazily; if it is still empty afterwards, every tile is cleared.
  if (FCartRanges.isEmpty())
    RefreshCartRangeList();
  if (FCartRanges.isEmpty()) {
    FCartData.fill(TCartInfo());
    return;
  }
  // If the stored index is invalid, entry 0 is used instead.
  LoadPage(SelectedRangeValid() ? FSelectedRangeIndex : 0, FCartPageStartID);
}

void TCartWallModel::LoadPage(int ARangeIndex, int APageStart)
{
  const TCartRangeDef range = FCartRanges[ARangeIndex];
  // A start outside the range is reset to the range's first number.
  const int pageStart = APageStart < range.StartID || APageStart > range.EndID ? range.StartID : APageStart;
  // The page is built in a fresh array, and the member fields are assigned only after it returns,
  // so a throw leaves the old tiles, range and page showing.
  FCartData = RunDatabaseAction(QStringLiteral("load the cart wall"), [pageStart] {
    std::array<TCartInfo, CART_PAGE_SIZE> page;
    TDbConnection db = OpenConfiguredDatabase();
    TDbQuery query(db);
    // Numbers of the page in 64 bits: a range that an older version let end near the top of
    // the 32-bit range would otherwise wrap round past it.
    query.Exec(CART_INFO_COLUMNS + QStringLiteral("WHERE id BETWEEN :start_id AND :end_id ORDER BY id"),
               {{QStringLiteral(":start_id"), pageStart},
                {QStringLiteral(":end_id"), qint64(pageStart) + CART_PAGE_SIZE - 1}});
    while (query.Next()) {
      // Each row goes to 1-based slot id + 1 - start. On a page starting at 1001, cart 1005 lands
      // in slot 5 (index 4). Slots without a row keep the default record, with HasData false.
      const qint64 slot = query.Value(QStringLiteral("id")).toLongLong() + 1 - pageStart;
      if (slot < 1 || slot > CART_PAGE_SIZE)
        continue;
      ReadCartInfo(query, page[std::size_t(slot - 1)]);
    }
    return page;
  });
  FSelectedRangeIndex = ARangeIndex;
  FCurrentCartRangeID = range.ID;
  FCartPageStartID = pageStart;
}

// An index outside the list is refused before FCartRanges is indexed.
bool TCartWallModel::CartRangeChange(int AIndex)
{
  if (AIndex < 0 || AIndex >= FCartRanges.size())
    return false;
  LoadPage(AIndex, FCartRanges[AIndex].StartID);
  return true;
}

bool TCartWallModel::CartPrevClick()
{
  if (!SelectedRangeValid())
    return false;
  const TCartRangeDef &range = FCartRanges[FSelectedRangeIndex];
  // A step back never passes the range start: from 1010 in a range starting at 1001, max(986,
  // 1001) gives 1001.
  LoadPage(FSelectedRangeIndex, std::max(FCartPageStartID - CART_PAGE_SIZE, range.StartID));
  return true;
}

bool TCartWallModel::CartNextClick()
{
  if (!SelectedRangeValid())
    return false;
  const TCartRangeDef &range = FCartRanges[FSelectedRangeIndex];
  // For range 1001-1100, maxStart = 1100 - 23 = 1077, so "next" from 1073 gives min(1097, 1077) =
  // 1077 and the last page shows 1077-1100. A range shorter than a page keeps its start. The sum
  // is taken in 64 bits so it cannot overflow int.
  const int maxStart = std::max(range.EndID - (CART_PAGE_SIZE - 1), range.StartID);
  LoadPage(FSelectedRangeIndex, int(std::min<qint64>(qint64(FCartPageStartID) + CART_PAGE_SIZE, maxStart)));
  return true;
}

int TCartWallModel::VisibleCartIDFromCell(int ACol, int ARow) const
{
  // Slots run row by row from 1: column 2, row 1 is 2 + 4 + 1 = 7. The range checks come after
  // this sum, so a bad column or row is still caught.
  const int slot = ACol + ARow * CART_WALL_COLUMNS + 1;
  if (ACol < 0 || ARow < 0 || ACol >= CART_WALL_COLUMNS || slot < 1 || slot > CART_PAGE_SIZE)
    return 0;
  // A tile holding a cart reports that cart's own ID. An empty tile has CartID 0, so its number is
  // derived from the page start instead.
  const int stored = FCartData[std::size_t(slot - 1)].CartID;
  if (stored >= 1)
    return stored;
  // A tile past the largest number a cart can have shows none.
  const qint64 number = qint64(FCartPageStartID) + slot - 1;
  return number <= std::numeric_limits<int>::max() ? int(number) : 0;
}

// Slots are 1-based; the empty record is returned outside 1..24.
const TCartInfo &TCartWallModel::CartData(int ASlot) const
{
  if (ASlot < 1 || ASlot > CART_PAGE_SIZE)
    return EMPTY_CART_INFO;
  return FCartData[std::size_t(ASlot - 1)];
}

// The last number is clipped to the range end even though the tiles are not: page 1001 of range
// 1001-1010 gives "SHOWING 1001-1010". If the chosen ID is missing from the list, the label is
// empty.
QString TCartWallModel::PageLabel() const
{
  if (FCurrentCartRangeID <= 0)
    return QString();
  for (const TCartRangeDef &range : FCartRanges)
    if (range.ID == FCurrentCartRangeID)
      return QStringLiteral("SHOWING %1-%2")
          .arg(FCartPageStartID)
          .arg(std::min<qint64>(qint64(FCartPageStartID) + CART_PAGE_SIZE - 1, range.EndID));
  return QString();
}

QStringList TCartWallModel::RangeListEntries() const
{
  QStringList entries;
  for (const TCartRangeDef &range : FCartRanges)
    entries << QStringLiteral("%1 [%2-%3]").arg(range.Name).arg(range.StartID).arg(range.EndID);
  return entries;
}

// Media files.

QString ResolveLibraryMediaPath(const QString &APath) { return ResolveAppMediaPath(APath); }

bool LibraryMediaPathCanBeDeleted(const QString &APath)
{
  const QString value = TrimText(APath);
  if (value.isEmpty())
    return false;
  // A relative path is resolved against the current working directory and then cleaned.
  const QFileInfo file(QDir::cleanPath(QDir::current().absoluteFilePath(value)));
  // The folder that holds the file, with every link resolved; the file itself may be a link,
  // whose deletion removes only the link.
  const QString folder = file.absoluteDir().canonicalPath();
  const QString media = QFileInfo(AppMediaFolder()).canonicalFilePath();
  if (folder.isEmpty() || media.isEmpty() || file.fileName().isEmpty())
    return false;
  // Only the holding folder is resolved through links, then compared with the resolved media
  // folder. A folder that does not exist resolves to empty and is refused. The '/' keeps a sibling
  // such as /srv/media2 from matching /srv/media.
  return folder == media || folder.startsWith(media + QLatin1Char('/'));
}

namespace {

// Two paths name one file when both the device and inode numbers match. Since stat follows links,
// a link and its target compare equal. If either stat call fails, for example because a file is
// missing, the result is false.
bool SameFileOnDisk(const QString &A, const QString &B)
{
  struct stat a{};
  struct stat b{};
  if (::stat(QFile::encodeName(A).constData(), &a) != 0 || ::stat(QFile::encodeName(B).constData(), &b) != 0)
    return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// The cheap test runs first: an identical stored path, compared with SQL LOWER. Only after that
// are other carts checked on disk.
bool CartFileUsedByAnotherCart(int ACartID, const QString &AFilePath)
{
  const QString path = TrimText(AFilePath);
  if (path.isEmpty())
    return false;
  // The schema is ensured before carts is queried.
  EnsureSchedulerSchema();
  TDbConnection db = OpenConfiguredDatabase();
  const TSqlParams params = {{QStringLiteral(":id"), ACartID}, {QStringLiteral(":file_path"), path}};
  if (QuerySingleInt(db,
                     QStringLiteral("SELECT COUNT(*) FROM carts WHERE id <> :id AND "
                                    "LOWER(COALESCE(file_path, '')) = LOWER(:file_path)"),
                     params) >= 1)
    return true;

  // A relative and an absolute path, or two spellings of one folder, may name the same file:
  // the other carts whose stored path ends in the same file name are compared on disk.
  const QString target = ResolveLibraryMediaPath(path);
  // Only carts whose file name matches this one, ignoring ASCII case, get the disk comparison.
  // That limits stat calls to likely candidates.
  const QString name = AsciiLower(QFileInfo(target).fileName());
  if (name.isEmpty())
    return false;
  TDbQuery query(db);
  query.Exec(QStringLiteral("SELECT file_path FROM carts WHERE id <> :id AND COALESCE(file_path, '') <> ''"),
             {{QStringLiteral(":id"), ACartID}});
  while (query.Next()) {
    QString other = query.AsString(0);
    // Backslashes are turned into slashes so QFileInfo finds the file name in a Windows-style
    // stored path.
    other.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (AsciiLower(QFileInfo(TrimText(other)).fileName()) != name)
      continue;
    if (SameFileOnDisk(ResolveLibraryMediaPath(other), target))
      return true;
  }
  return false;
}

// Drag data.

QMimeData *TCartDragObject::CreateMimeData() const
{
  // The payload is the cart number as decimal text; the caller owns the new object.
  auto *data = new QMimeData();
  data->setData(CART_DRAG_MIME_TYPE, QByteArray::number(FCartNo));
  return data;
}

QMimeData *CreateLibraryFileDragData(const QString &AFileName)
{
  auto *data = new QMimeData();
  // The file name is carried as UTF-8 bytes.
  data->setData(LIBRARY_FILE_DRAG_MIME_TYPE, AFileName.toUtf8());
  return data;
}

bool IsConsoleCartDrag(const QMimeData *AData)
{
  // Null drag data is refused before hasFormat is called.
  return AData != nullptr && (AData->hasFormat(CART_DRAG_MIME_TYPE) || AData->hasFormat(LIBRARY_FILE_DRAG_MIME_TYPE));
}

} // namespace tarvo
