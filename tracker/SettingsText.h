// Parsers of the four settings files, as plain functions over a byte buffer
// (any bytes at all: they never read outside the buffer and never fail).
//
// Lines end at CR (13); an LF directly after that CR is skipped; the last line
// may end at the end of the buffer. An LF alone is an ordinary character.
// Address lines: at least 7 bytes, not starting with '#' or '/'; the first
// four tokens split at ".,-#/ " give the octets (decimal, low 8 bits kept, no
// digits reads 0); lines with fewer tokens are skipped.
// Tables hold at most kMaxSettingsEntries entries. Returned blocks come from
// UMemory::New and belong to the caller; null when there is no entry.
#pragma once

#include "foundation/CPtrList.h"
#include "foundation/Types.h"

inline constexpr Uint32 kMaxSettingsEntries = 1024;

// Where one line lies in the text it was cut from.
struct SMyTextSpan {
  Uint32 offset;
  Uint32 length;
};

// Next line starting at *ioPos; false at the end of the text.
bool NextSettingsLine(const Uint8* text, Uint32 size, Uint32* ioPos, SMyTextSpan* outLine);

// The four octets of an address line, in network order; false when the line
// is not an address line.
bool ParseAddressLine(const Uint8* line, Uint32 length, Uint32* outHost);

// "Banned.txt": every address line, in file order, duplicates kept.
Uint32* ParseBanList(const Uint8* text, Uint32 size, Uint32* outCount);
// "TrackerIP.txt": the first address line, or 0.
Uint32 ParseTrackerIP(const Uint8* text, Uint32 size);
// "ServersPerIP.txt": leading decimal number (spaces and zeros skipped),
// 4294967295 when it does not fit, 0 without digits.
Uint32 ParseServersPerIP(const Uint8* text, Uint32 size);
// "Passwords.txt": the CRC-32/MPEG-2 of every non-empty line. outLines, when
// given, receives a parallel block of where each line lies in text (null when
// there is no entry), so a match can be confirmed byte for byte.
Uint32* ParsePasswordList(const Uint8* text, Uint32 size, Uint32* outCount,
                          SMyTextSpan** outLines = nullptr);
// "Passwords.txt" for the options window: one new SMyLoginInfo per non-empty
// line (first 31 bytes), appended to list. No count limit.
void SplitLines(const Uint8* text, Uint32 size, CPtrList& list);
