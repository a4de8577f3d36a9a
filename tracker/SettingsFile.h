// Replacing a settings file without ever losing it: the new content goes to
// a temporary file in the same folder, which is flushed to disk and then
// renamed over the old name in one step. On any failure the temporary file is
// removed, the old file is left exactly as it was, and the error is raised
// (SError from the operating-system number).
#pragma once

#include "foundation/Types.h"

// mode: permission bits of the new file (e.g. 0600 for secrets); 0 means the
// usual 0666 less the process's umask.
void ReplaceSettingsFile(const char* path, const void* data, Uint32 size, Uint32 mode);
// Removes the file; a missing file is fine.
void RemoveSettingsFile(const char* path);
