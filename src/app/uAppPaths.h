#pragma once
// Where the program keeps its files. Nothing is cached: every call works the answer out
// again from the file system and the environment, and creates the folders it names.
//
// - install folder: the folder of the program file;
// - data root: the install folder in portable use (it holds "media", "Tarvo.ini" or
//   "tarvo_stream.ini"), else "Tarvo Playout" under the per-user data folder;
// - media folder: cart audio, covers, voice tracks and the default database "tarvo.db".

#include <QString>

namespace tarvo {

inline constexpr const char *APP_DATA_FOLDER_NAME = "Tarvo Playout";

QString AppInstallFolder();             // ends with "/"
QString WithTrailingSlash(const QString &APath);
QString LocalDataRoot();                // ends with "/"
void EnsureFolderExists(const QString &AFolder);
// As EnsureFolderExists, but every folder it creates is open to its owner only (0700); folders
// that exist already keep their mode.
void EnsurePrivateFolderExists(const QString &AFolder);
// Creates AFileName empty, readable and writable by its owner only (0600), when it does not
// exist; an existing file is left as it is. False when it could not be created.
bool EnsurePrivateFileExists(const QString &AFileName);
bool PortableDataPresent();
QString AppDataRoot();                  // ends with "/"
QString AppSettingsFileName();
QString AppStreamSettingsFileName();
QString AppLogFolder();                 // no trailing "/"
QString AppMediaFolder();               // no trailing "/"
QString AppDatabaseFileName();
QString ResolveAppMediaPath(const QString &APath);
QString MakeAppMediaRelativePath(const QString &AAbsolutePath);

// The file-dialog filter for audio a cart can be made from (converted on import when not WAV).
inline const QString IMPORT_AUDIO_FILTER =
    QStringLiteral("Audio files (*.wav *.mp3 *.flac *.ogg *.aac *.m4a);;All files (*)");
QString AppIconFileName();

// Tests run the program's code from a build folder; this lets them name the folder that
// stands for the install folder. An empty text restores the real one.
void SetAppInstallFolderOverride(const QString &AFolder);

} // namespace tarvo
