#include "app/install.h"

// Not built yet: reaching the progress page installs nothing so far. The run
// creates the folder, copies the payload to TempArchivePath, extracts it,
// repairs the music modules, creates the links, starts the game's setup and
// deletes its temporary files.
void RunInstallation() {}

// Not built yet: shows each extraction notice on the progress page.
void ShowExtractProgress(const std::string&, int, int32_t, int32_t) {}
