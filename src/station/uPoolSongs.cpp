#include "uPoolSongs.h"

#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QMap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace tarvo {

bool FitsWith(const TStretchTotals &ATotals, const TStretchPart &APart, std::int64_t ATarget, double &AMisfit)
{
  TStretchTotals with = ATotals;
  with.Add(APart);
  if (with.Eligible <= 0) {
    AMisfit = 0.0;
    return with.Fixed == ATarget;
  }
  const double factor = with.FactorFor(ATarget);
  AMisfit = factor < 0 ? 0.0 : std::fabs(factor - 1.0);
  return factor >= 0;
}

TPoolSongs::TPoolSongs(const TCartArray &ACarts) : FData(ACarts.constData()), FSize(ACarts.size())
{
  // Songs of one category and one kind of limits share a list: for a given length, each adds
  // the same to a block's stretch totals. The kind of limits counts the seconds by which the
  // player's rounding narrows a song's lengths within them (StretchShortestLength).
  QMap<std::tuple<int, bool, int, int, int, int>, int> listOf;
  QMap<std::tuple<bool, int, int, int, int, int>, int> kindOf;
  FSongs.reserve(size_t(ACarts.size()));
  FPositionsByID.reserve(ACarts.size());
  for (int position = 0; position < ACarts.size(); ++position) {
    const TCartRow &cart = ACarts.at(position);
    if (!FPositionsByID.contains(cart.ID))
      FPositionsByID.insert(cart.ID, position);
    if (!SameTextAscii(cart.ItemType, ITEM_TYPE_SONG) || cart.DurationSec <= 0)
      continue;
    TPoolSong song;
    song.Position = position;
    const QString key = AsciiLower(TrimText(cart.Category));
    auto category = FCategoryOf.constFind(key);
    if (category == FCategoryOf.cend()) {
      category = FCategoryOf.insert(key, int(FInCategory.size()));
      FInCategory.emplace_back();
    }
    song.Category = category.value();
    InitEntryFromCart(song.Entry, cart, 0, true, -1);
    song.Part = TStretchPart::Of(song.Entry);
    const int number = int(FSongs.size());
    FInCategory[size_t(song.Category)].push_back(number);
    TBuildEntry unrounded = song.Entry;
    unrounded.Markers = TCartMarkers();
    const TStretchPart bounds = TStretchPart::Of(unrounded);
    const auto limits =
        song.Part.Eligible ? std::make_tuple(song.Category, true, song.Entry.MaxShrinkPct, song.Entry.MaxStretchPct,
                                             int(song.Part.Shortest - bounds.Shortest),
                                             int(bounds.Longest - song.Part.Longest))
                           : std::make_tuple(song.Category, false, 0, 0, 0, 0);
    auto list = listOf.constFind(limits);
    if (list == listOf.cend()) {
      list = listOf.insert(limits, int(FLengthLists.size()));
      FLengthLists.emplace_back();
      FLengthLists.back().Category = song.Category;
    }
    FLengthLists[size_t(list.value())].Songs.push_back(number);
    const auto kind = std::make_tuple(std::get<1>(limits), std::get<2>(limits), std::get<3>(limits),
                                      std::get<4>(limits), std::get<5>(limits), song.Entry.SourceDurationSec);
    auto known = kindOf.constFind(kind);
    if (known == kindOf.cend())
      known = kindOf.insert(kind, FKinds++);
    song.Kind = known.value();
    FSongs.push_back(std::move(song));
  }
  for (TLengthList &list : FLengthLists) {
    std::stable_sort(list.Songs.begin(), list.Songs.end(), [this](int A, int B) {
      return FSongs.at(size_t(A)).Entry.SourceDurationSec < FSongs.at(size_t(B)).Entry.SourceDurationSec;
    });
    for (const int song : list.Songs)
      list.Lengths.push_back(FSongs.at(size_t(song)).Entry.SourceDurationSec);
  }
}

bool TPoolSongs::Holds(const TCartArray &ACarts) const { return FSize == ACarts.size() && FData == ACarts.constData(); }

void TPoolSongs::NearestFits(const std::function<bool(int)> &AInCategory, const TStretchTotals &ATotals,
                             std::int64_t ATarget, int AWanted, const std::function<bool(const TPoolSong &)> &APass,
                             std::vector<TNearestFit> &AOut) const
{
  AOut.clear();
  if (AWanted <= 0)
    return;
  // The length that adds up to the target with no stretch at all. Every song on either side
  // of it that fits lies next to it: from there outwards the common factor moves away from 1,
  // and once a length does not fit, no length further out does. So each list is walked from
  // that length outwards, one length at a time (songs of one length fit alike), nearest first.
  const std::int64_t ideal = ATarget - ATotals.Fixed - ATotals.Eligible;
  const int from = int(std::clamp<std::int64_t>(ideal, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  struct TCursor {
    const TLengthList *List;
    int Step;  // +1 upwards, -1 downwards
    int Begin; // the songs of the next length: [Begin, End) of the list
    int End;
    double Misfit;
    bool Alive;
  };
  std::vector<TCursor> cursors;
  const auto settle = [&](TCursor &ACursor, int AAt) {
    const std::vector<int> &lengths = ACursor.List->Lengths;
    ACursor.Alive = AAt >= 0 && AAt < int(lengths.size());
    if (!ACursor.Alive)
      return;
    const int length = lengths.at(size_t(AAt));
    if (ACursor.Step > 0) {
      ACursor.Begin = AAt;
      ACursor.End = int(std::upper_bound(lengths.cbegin() + AAt, lengths.cend(), length) - lengths.cbegin());
    } else {
      ACursor.Begin = int(std::lower_bound(lengths.cbegin(), lengths.cbegin() + AAt, length) - lengths.cbegin());
      ACursor.End = AAt + 1;
    }
    const TPoolSong &song = FSongs.at(size_t(ACursor.List->Songs.at(size_t(ACursor.Begin))));
    ACursor.Alive = FitsWith(ATotals, song.Part, ATarget, ACursor.Misfit);
  };
  for (const TLengthList &list : FLengthLists) {
    if (!AInCategory(list.Category))
      continue;
    const int at = int(std::lower_bound(list.Lengths.cbegin(), list.Lengths.cend(), from) - list.Lengths.cbegin());
    TCursor up{&list, +1, 0, 0, 0, false};
    settle(up, at);
    TCursor down{&list, -1, 0, 0, 0, false};
    settle(down, at - 1);
    cursors.push_back(up);
    cursors.push_back(down);
  }

  double last = -1.0;
  for (;;) {
    TCursor *next = nullptr;
    for (TCursor &cursor : cursors)
      if (cursor.Alive && (!next || cursor.Misfit < next->Misfit))
        next = &cursor;
    // Songs of a misfit equal to the last taken may still come before some taken in pool order.
    if (!next || (int(AOut.size()) >= AWanted && next->Misfit > last))
      break;
    last = next->Misfit;
    int taken = 0;
    for (int i = next->Begin; i < next->End && taken < AWanted; ++i) {
      const int number = next->List->Songs.at(size_t(i));
      const TPoolSong &song = FSongs.at(size_t(number));
      if (!APass(song))
        continue;
      AOut.push_back({next->Misfit, song.Position, number});
      ++taken;
    }
    settle(*next, next->Step > 0 ? next->End : next->Begin - 1);
  }
  std::sort(AOut.begin(), AOut.end(), [](const TNearestFit &A, const TNearestFit &B) {
    return std::tie(A.Misfit, A.Position) < std::tie(B.Misfit, B.Position);
  });
  if (int(AOut.size()) > AWanted)
    AOut.resize(size_t(AWanted));
}

} // namespace tarvo
