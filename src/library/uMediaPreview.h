#pragma once
// Listening to a media file from a library dialog (the cart editor, the batch import): open a
// file, learn its length, play from a position, pause, stop, move the playhead, ask the
// position and whether it still plays, close.
//
// The real preview decodes the file with ffmpeg into 16-bit PCM at 44100 Hz stereo on a
// pipe and plays it through the sound library on the preview output device (the output
// chosen in the audio settings, else the system's default output). It never goes through the
// on-air engine and never plays on the output the station is on air through: there it runs
// silent, its position moving on, and SilentReason says why (ResolvePreviewRoute). It plays
// any format ffmpeg reads.
//
// Each dialog owns one preview object (its own "device"), made by CreateMediaPreview, which
// a test replaces. Open may take a moment (it measures the file with ffprobe) and is meant
// to run while the window waits; the other calls return at once. All calls come from one
// thread at a time.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace tarvo {

class IMediaPreview {
public:
  virtual ~IMediaPreview() = default;
  // Opens AFileName for playback (closing what was open); false when it cannot be played.
  virtual bool Open(const QString &AFileName) = 0;
  // The length of the open file in milliseconds, -1 when it is not known.
  virtual std::int64_t LengthMs() const = 0;
  // Starts playback at AFromMs; false when the output cannot start.
  virtual bool Play(std::int64_t AFromMs) = 0;
  // Ends playback and holds the position.
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  // Ends playback and sets the position; playback does not continue by itself.
  virtual void Seek(std::int64_t AMs) = 0;
  virtual std::int64_t PositionMs() const = 0;
  // False again by itself when the file has played to its end.
  virtual bool IsPlaying() const = 0;
  virtual void Close() = 0;
  // Why the playback started last runs silent (the station is on air through the only output
  // it could use); "" when it is heard.
  virtual QString SilentReason() const { return QString(); }
};

using TMediaPreviewFactory = std::function<std::unique_ptr<IMediaPreview>()>;

// A new preview of the active kind: the real one unless a test has put a factory in place.
std::unique_ptr<IMediaPreview> CreateMediaPreview();

class TScopedMediaPreviewFactory {
public:
  explicit TScopedMediaPreviewFactory(TMediaPreviewFactory AFactory);
  ~TScopedMediaPreviewFactory();
  TScopedMediaPreviewFactory(const TScopedMediaPreviewFactory &) = delete;
  TScopedMediaPreviewFactory &operator=(const TScopedMediaPreviewFactory &) = delete;

private:
  TMediaPreviewFactory FPrevious;
};

// The real preview.
std::unique_ptr<IMediaPreview> CreateFfmpegMediaPreview();

// How a library dialog tells the presenter that its preview runs silent (kept off the air
// while the station is on air): a message with the reason the first time a preview of the
// dialog starts silent, not again while the dialog is open.
class TSilentPreviewNotice {
public:
  // After a preview has started: ASilentReason is its SilentReason ("" when it is heard).
  void PreviewStarted(const QString &ASilentReason);

private:
  bool FTold = false;
};

// The decoder's arguments: AFromMs into the file, raw 16-bit little-endian PCM, 44100 Hz,
// stereo, on standard output.
QStringList PreviewDecoderArguments(const QString &AFileName, std::int64_t AFromMs);

} // namespace tarvo
