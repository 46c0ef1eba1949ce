// Re-inserts the raw sample data that the game's package keeps apart from its
// Impulse Tracker music modules.
#pragma once

#include <string>

// For every sample of the module at `modulePath` with a positive length, copies
// the file `samplesFolder` + the sample's DOS file name (the folder ends in a
// backslash) into the module at the sample's data offset. A failing file
// operation raises IoError, a failed allocation OutOfMemoryError; what was
// written before stays written. A sample file that does not fit in the room its
// sample's data has in the module is refused with I/O error 223, and a name that
// would reach outside the samples folder with I/O error 123.
void RestoreModuleSamples(const std::string& samplesFolder, const std::string& modulePath);
