// The program's entry: the blank-database switch, or the windows and the message loop.
// The audio objects are made before the first log line and freed after the last one of the
// main block; the log lock outlives them all.

#include "uAdvertSchedulerForm.h"
#include "uAdvertiserManagerForm.h"
#include "uAppPaths.h"
#include "uAudioSettingsForm.h"
#include "uAudioEngine.h"
#include "uCartEditForm.h"
#include "uCartRangesForm.h"
#include "uClockManagerForm.h"
#include "uCommandLine.h"
#include "uConsoleStartup.h"
#include "uExceptionGuard.h"
#include "uLogger.h"
#include "uMediaImportForm.h"
#include "uMetadataSetupForm.h"
#include "uPopulateClocksForm.h"
#include "uSchedulerForm.h"
#include "uShowManagerForm.h"
#include "uStationSchema.h"
#include "uUserAuth.h"
#include "uUserManagerForm.h"
#include "uVoiceTrackForm.h"
#include "uWidgetPrompter.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace tarvo;

namespace {

int RunInitDb()
{
  try {
    EnsureSchedulerSchema();
    EnsureDefaultClockData();
    UserDatabaseHasUsers(); // creates the user and role tables; the answer is not needed
  } catch (const std::exception &E) {
    LogException(QStringLiteral("app"), QStringLiteral("Initial database creation failed"), &E);
    return 1;
  }
  LogInfo(QStringLiteral("app"), QStringLiteral("Initial blank database created."));
  return 0;
}

bool DisplayAvailable()
{
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The two process-wide audio objects live from just after the log (whose lock exists before
// main) until after the last line of the main block; the sound library ends with them.
struct TAudioEngineObjectsScope {
  TAudioEngineObjectsScope() { CreateAudioEngineObjects(); }
  ~TAudioEngineObjectsScope() { FreeAudioEngineObjects(); }
};

} // namespace

int main(int argc, char **argv)
{
  const TAudioEngineObjectsScope audioObjects;
  const QString exePath = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  LogInfo(QStringLiteral("app"), QStringLiteral("Starting Tarvo Playout from ") + exePath);

  if (HasCommandLineSwitch(QStringLiteral("init-db"), argc, argv))
    return RunInitDb();

  if (!DisplayAvailable()) {
    std::fprintf(stderr, "Tarvo Playout needs a display for its windows (DISPLAY or WAYLAND_DISPLAY is not set).\n"
                         "Without one, only \"tarvo -init-db\" can run: it creates or upgrades the station database.\n");
    LogError(QStringLiteral("app"), QStringLiteral("No display available; the console cannot be shown."));
    return 1;
  }

  TTarvoApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarvo Playout"));
  TWidgetPrompter prompter;
  TScopedPrompter prompterScope(&prompter);
  LoadApplicationIconFromExeFolder();

  TConsoleDialogs dialogs;
  dialogs.Users = OpenUserManagerDialog;
  dialogs.AudioSettings = ExecuteAudioSettingsDialog;
  dialogs.Adverts = [](QWidget *AOwner) { return OpenAdvertSchedulerDialog(AOwner); };
  dialogs.Advertisers = OpenAdvertiserManagerDialog;
  dialogs.AdvertRunTimes = OpenAdvertSchedulerDialog;
  dialogs.BatchImport = ExecuteMediaImportDialog;
  dialogs.SetMetadata = ExecuteMetadataSetupDialog;
  dialogs.EditCart = EditCartDialog;
  dialogs.ImportAudioFileToCart = ImportAudioFileToCartWaiting;
  dialogs.Scheduler = OpenSchedulerDialog;
  dialogs.ManageShows = OpenShowManagerDialog;
  dialogs.ManageClocks = OpenClockManagerDialog;
  dialogs.CartRanges = OpenCartRangesDialog;
  dialogs.PopulateClocks = ExecutePopulateClocksDialog;
  dialogs.VoiceTrack = [](QWidget *AOwner, int AItemID) {
    int voiceTrackCartID = 0;
    return ExecuteVoiceTrackDialog(AOwner, AItemID, voiceTrackCartID);
  };
  return RunConsoleStartSequence(dialogs);
}
