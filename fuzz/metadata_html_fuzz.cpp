// The chart site's search page and the HTML toolkit on arbitrary text: reading must end
// without reading outside the text, and whatever is taken from a page must keep the rules
// the lookup relies on (a cover is an http or https address, a peak is not negative).

#include "FuzzSeeds.h"
#include "uHttpClient.h"
#include "uInternetMetadata.h"
#include "uMetadataMatching.h"

#include <cstdlib>

using namespace tarvo;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  tarvo::fuzz::WriteFuzzSeeds({
      R"(<section class="songs"><div class="chart-item"><img class="chart-image-large" src="/img/a.jpg">
         <a class="chart-name" href="/s">Wonderwall</a><a class="chart-artist" href="/a">Oasis</a>
         <li>Peak: <strong>3</strong></li><time datetime="1995-11-04">x</time></div>
         <div class="chart-item"><img class="chart-image-small" data-src="//cdn/b.jpg" src="/fallback/x.png">
         <a class="chart-name">Wonderwall</a></div></section><section class="albums"></section>)",
      R"(<section class="songs"><div class="chart-item"><a class="chart-name">&amp;quot;<b>A</b></a><li>peak:99999999999</li>)",
      R"(<aside><section class="songs"<div class="chart-item chart-image-large <>>>"datetime="</aside>)",
      "<section class=\"songs\">\xC3\xA9\xFF\xFE<div class=\"chart-item\">Peak:</div>",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *AData, std::size_t ASize)
{
  const QString page = QString::fromUtf8(reinterpret_cast<const char *>(AData), static_cast<qsizetype>(ASize));
  int position = -1;
  int year = -1;
  QString cover;
  QString message;
  const bool found =
      ReadOfficialChartsPage(page, QStringLiteral("Wonderwall"), QStringLiteral("Oasis"), QStringLiteral("https://charts.example"),
                             position, year, cover, message);
  if (position < 0 || year < 0 || (!cover.isEmpty() && !IsWebAddress(cover)))
    std::abort();
  // Found exactly when something was taken, and then without a message; else with one.
  if (found != (position > 0 || year > 0 || !cover.isEmpty()) || found == !message.isEmpty())
    std::abort();

  // The toolkit on the same text, as a card and as free text.
  ExtractChartCardField(page, QStringLiteral("chart-name"));
  if (ExtractPeakFromChartCard(page) < 0)
    std::abort();
  const int cardYear = ExtractYearFromChartCardDate(page);
  if (cardYear != 0 && (cardYear < 1000 || cardYear > 9999))
    std::abort();
  ExtractCoverURLFromChartCard(page, QStringLiteral("https://charts.example"));
  const int textYear = ExtractReleaseYearFromText(page);
  if (textYear != 0 && (textYear < MIN_RELEASE_YEAR || textYear > MAX_RELEASE_YEAR))
    std::abort();
  const QString normal = NormalizeChartMatchText(page);
  for (const QChar ch : normal)
    if (!(ch == QLatin1Char(' ') || (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))))
      std::abort();
  WikipediaPageScore(page, page.left(8), page, page.mid(8));
  PosFrom(page.left(3), page, static_cast<int>(ASize % 7) - 2);
  return 0;
}
