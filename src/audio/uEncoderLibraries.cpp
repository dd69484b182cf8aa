/*
 * Loads the LAME and FDK AAC shared libraries at run time and fills each one's table of typed
 * entry points. TDynamicLibrary::Load picks the file: from the override folder when a test set
 * one, else from beside the program and then by bare name through dlopen's search. A shared_ptr
 * owns the handle, so a table keeps the library open. LoadLameLibrary and LoadFdkAacLibrary then
 * resolve one entry point at a time and stop at the first missing one.
 * SetEncoderLibraryFolderOverride and Load share the override string under one mutex.
 */
#include "uEncoderLibraries.h"

#include "uAppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <mutex>

namespace tarvo {

namespace {

// The test's folder; guarded, since the stream thread loads libraries too.
std::mutex GFolderOverrideCrit;
QString GFolderOverride;

QString FolderOverride()
{
  std::lock_guard<std::mutex> lock(GFolderOverrideCrit);
  return GFolderOverride;
}

} // namespace

void SetEncoderLibraryFolderOverride(const QString &AFolder)
{
  std::lock_guard<std::mutex> lock(GFolderOverrideCrit);
  // A trailing slash is added so Load can append the file name directly: "/tmp/libs" becomes
  // "/tmp/libs/". Empty stays empty and switches the override off.
  GFolderOverride = AFolder.isEmpty() || AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

TDynamicLibrary::~TDynamicLibrary()
{
  if (FHandle)
    dlclose(FHandle);
}

std::shared_ptr<TDynamicLibrary> TDynamicLibrary::Load(const char *AFileName, QString &AError)
{
  AError.clear();
  // Read once, so a concurrent change of the override cannot mix two folders within one load.
  const QString only = FolderOverride();
  // A copy beside the program wins over the system's, so a station can ship its own build.
  const QString beside = (only.isEmpty() ? AppInstallFolder() : only) + QString::fromUtf8(AFileName);
  void *handle = nullptr;
  // RTLD_NOW binds every symbol at load time, so a library with unresolvable dependencies fails
  // here and not at an encoder's first call.
  if (QFileInfo::exists(beside))
    handle = dlopen(QFile::encodeName(beside).constData(), RTLD_NOW | RTLD_LOCAL);
  // With an override set, the system search is skipped, so a library absent from that folder stays
  // missing.
  if (!handle && only.isEmpty())
    handle = dlopen(AFileName, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *why = dlerror();
    // dlerror may return null; the file name then stands in as the message.
    AError = why ? QString::fromLocal8Bit(why) : QString::fromUtf8(AFileName);
    return nullptr;
  }
  // The constructor is private, so std::make_shared cannot reach it and the object is built with
  // new.
  return std::shared_ptr<TDynamicLibrary>(new TDynamicLibrary(handle));
}

void *TDynamicLibrary::Symbol(const char *AName) const { return dlsym(FHandle, AName); }

namespace {

// Resolves one entry point into its typed slot; false (and the message) for the first
// missing one, so the caller can stop at it.
template <typename TFunc>
bool Resolve(const TDynamicLibrary &ALib, const char *APrefix, const char *AName, TFunc &ASlot, QString &AError)
{
  // A symbol that dlsym cannot find leaves the slot null, which is the failure tested next.
  ASlot = reinterpret_cast<TFunc>(ALib.Symbol(AName));
  if (ASlot)
    return true;
  AError = QStringLiteral("%1: missing symbol %2").arg(QString::fromUtf8(APrefix), QString::fromUtf8(AName));
  return false;
}

} // namespace

std::shared_ptr<const TLameLibrary> LoadLameLibrary(QString &AError)
{
  QString why;
  auto lib = std::make_shared<TLameLibrary>();
  lib->Library = TDynamicLibrary::Load(LAME_LIBRARY_FILE, why);
  if (!lib->Library) {
    AError = QStringLiteral("MP3 encoder library not found. Put %1 next to the Tarvo Playout program or "
                            "install it on the system.")
                 .arg(QString::fromUtf8(LAME_LIBRARY_FILE));
    return nullptr;
  }
  const TDynamicLibrary &l = *lib->Library;
  const char *p = "LAME";
  // The || chain short-circuits, so resolving stops at the first missing symbol, whose name AError
  // then holds. The later slots stay null, but the whole table is dropped.
  if (!Resolve(l, p, "lame_init", lib->lame_init, AError) || !Resolve(l, p, "lame_close", lib->lame_close, AError) ||
      !Resolve(l, p, "lame_set_in_samplerate", lib->lame_set_in_samplerate, AError) ||
      !Resolve(l, p, "lame_set_num_channels", lib->lame_set_num_channels, AError) ||
      !Resolve(l, p, "lame_set_brate", lib->lame_set_brate, AError) ||
      !Resolve(l, p, "lame_set_quality", lib->lame_set_quality, AError) ||
      !Resolve(l, p, "lame_init_params", lib->lame_init_params, AError) ||
      !Resolve(l, p, "lame_encode_buffer_interleaved", lib->lame_encode_buffer_interleaved, AError) ||
      !Resolve(l, p, "lame_encode_buffer", lib->lame_encode_buffer, AError) ||
      !Resolve(l, p, "lame_encode_flush", lib->lame_encode_flush, AError) ||
      !Resolve(l, p, "lame_get_brate", lib->lame_get_brate, AError) ||
      !Resolve(l, p, "lame_get_out_samplerate", lib->lame_get_out_samplerate, AError))
    return nullptr;
  // Success must leave no earlier message in the caller's string.
  AError.clear();
  return lib;
}

std::shared_ptr<const TFdkAacLibrary> LoadFdkAacLibrary(QString &AError)
{
  QString why;
  auto lib = std::make_shared<TFdkAacLibrary>();
  lib->Library = TDynamicLibrary::Load(FDK_AAC_LIBRARY_FILE, why);
  if (!lib->Library) {
    AError = QStringLiteral("AAC+ encoder library not found. Put %1 next to the Tarvo Playout program or "
                            "install it on the system.")
                 .arg(QString::fromUtf8(FDK_AAC_LIBRARY_FILE));
    return nullptr;
  }
  const TDynamicLibrary &l = *lib->Library;
  const char *p = "FDK AAC";
  // Same short-circuit chain as for LAME: the first missing FDK AAC symbol ends the load.
  if (!Resolve(l, p, "aacEncOpen", lib->aacEncOpen, AError) || !Resolve(l, p, "aacEncClose", lib->aacEncClose, AError) ||
      !Resolve(l, p, "aacEncEncode", lib->aacEncEncode, AError) ||
      !Resolve(l, p, "aacEncInfo", lib->aacEncInfo, AError) ||
      !Resolve(l, p, "aacEncoder_SetParam", lib->aacEncoder_SetParam, AError) ||
      !Resolve(l, p, "aacEncoder_GetParam", lib->aacEncoder_GetParam, AError))
    return nullptr;
  AError.clear();
  return lib;
}

} // namespace tarvo
