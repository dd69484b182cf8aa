#pragma once
// The MP3 (LAME) and AAC (Fraunhofer FDK) libraries, loaded at run time by file name so that
// the program starts and plays without them; only streaming in a format needs its library.
// A library is looked for beside the program first, then through the system's own search;
// a test can point the search at one folder alone.
//
// Each library comes as a table of entry points. An encoder keeps its table (and with it the
// loaded library) alive for as long as it lives; tests and benchmarks may copy a table and
// replace an entry to watch the calls an encoder makes.

#include <QString>
#include <fdk-aac/aacenc_lib.h>
#include <lame/lame.h>
#include <memory>

namespace tarvo {

inline constexpr const char *LAME_LIBRARY_FILE = "libmp3lame.so.0";
inline constexpr const char *FDK_AAC_LIBRARY_FILE = "libfdk-aac.so.2";

// One loaded shared library; unloaded when the last owner lets go.
class TDynamicLibrary {
public:
  TDynamicLibrary(const TDynamicLibrary &) = delete;
  TDynamicLibrary &operator=(const TDynamicLibrary &) = delete;
  ~TDynamicLibrary();

  // The file beside the program, else the system's search for the bare name (only the file
  // in the override folder while one is set); null when none loads (AError then says why).
  static std::shared_ptr<TDynamicLibrary> Load(const char *AFileName, QString &AError);
  void *Symbol(const char *AName) const;

private:
  explicit TDynamicLibrary(void *AHandle) : FHandle(AHandle) {}
  void *FHandle;
};

struct TLameLibrary {
  std::shared_ptr<TDynamicLibrary> Library;
  decltype(&::lame_init) lame_init = nullptr;
  decltype(&::lame_close) lame_close = nullptr;
  decltype(&::lame_set_in_samplerate) lame_set_in_samplerate = nullptr;
  decltype(&::lame_set_num_channels) lame_set_num_channels = nullptr;
  decltype(&::lame_set_brate) lame_set_brate = nullptr;
  decltype(&::lame_set_quality) lame_set_quality = nullptr;
  decltype(&::lame_init_params) lame_init_params = nullptr;
  decltype(&::lame_encode_buffer_interleaved) lame_encode_buffer_interleaved = nullptr;
  // Mono input goes through the planar call: the interleaved one always reads two channels.
  decltype(&::lame_encode_buffer) lame_encode_buffer = nullptr;
  decltype(&::lame_encode_flush) lame_encode_flush = nullptr;
  // The bit rate LAME settled on: it holds a requested rate to one its format has.
  decltype(&::lame_get_brate) lame_get_brate = nullptr;
  // The rate of the MP3 stream: LAME resamples to a lower one at low bit rates.
  decltype(&::lame_get_out_samplerate) lame_get_out_samplerate = nullptr;
};

struct TFdkAacLibrary {
  std::shared_ptr<TDynamicLibrary> Library;
  decltype(&::aacEncOpen) aacEncOpen = nullptr;
  decltype(&::aacEncClose) aacEncClose = nullptr;
  decltype(&::aacEncEncode) aacEncEncode = nullptr;
  decltype(&::aacEncInfo) aacEncInfo = nullptr;
  decltype(&::aacEncoder_SetParam) aacEncoder_SetParam = nullptr;
  // Reads back a setting, such as the bit rate the encoder settled on.
  decltype(&::aacEncoder_GetParam) aacEncoder_GetParam = nullptr;
};

// While AFolder is not empty, encoder libraries are loaded from that folder alone (neither
// beside the program nor through the system's search): how a test makes a library missing
// without touching the system's files. Empty restores the normal search.
void SetEncoderLibraryFolderOverride(const QString &AFolder);

// Load the library and resolve every entry point. On failure: null, and AError holds the
// message for the user (the library missing, or the first entry point it lacks).
std::shared_ptr<const TLameLibrary> LoadLameLibrary(QString &AError);
std::shared_ptr<const TFdkAacLibrary> LoadFdkAacLibrary(QString &AError);

} // namespace tarvo
