// Launcher of %s: starts the Velora runtime on the program installed beside it.
#include <eikstart.h>
#include "VeloraLauncher.h"

const TUid KUidLauncherApp = { 0x%s };

LOCAL_C CApaApplication* NewApplication() { return new CVeloraLauncherApp(KUidLauncherApp); }

GLDEF_C TInt E32Main() { return EikStart::RunApplication(NewApplication); }
