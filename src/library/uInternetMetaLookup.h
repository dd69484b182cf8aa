#pragma once
// The Internet track lookup and the cover downloads as the library dialogs reach them: one
// replaceable set, so a window test answers them without a network. The calls are
// synchronous and never raise; the dialogs run them on a worker while they wait.

#include "uInternetMetadata.h"

#include <functional>

namespace tarvo {

struct TInternetMetaLookup {
  std::function<bool(const QString &ATitle, const QString &AArtist, TInternetTrackMeta &AMeta, QString &AMessage)>
      FetchTrackMetadata = FetchInternetTrackMetadata;
  std::function<bool(const QString &ACoverURL, int ACartID, QString &ARelativeCoverPath, QString &AMessage)>
      DownloadCoverForCart = DownloadInternetCoverForCart;
  std::function<bool(const QString &ACoverURL, const QString &AFileName, QString &AMessage)> DownloadCoverToFile =
      DownloadInternetCoverToFile;
};

// The active set: the real lookup unless a test has put another in place.
const TInternetMetaLookup &InternetMetaLookup();

class TScopedInternetMetaLookup {
public:
  explicit TScopedInternetMetaLookup(TInternetMetaLookup ALookup);
  ~TScopedInternetMetaLookup();
  TScopedInternetMetaLookup(const TScopedInternetMetaLookup &) = delete;
  TScopedInternetMetaLookup &operator=(const TScopedInternetMetaLookup &) = delete;

private:
  TInternetMetaLookup FPrevious;
};

// The message lines of a lookup summary, joined with CR LF; the empty summary gives the
// "nothing was available" sentence.
QString JoinLookupSummary(const QStringList &ALines);

} // namespace tarvo
