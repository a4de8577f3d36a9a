// The only source of heap memory, plus allocation-free byte routines.
//
// Fixed blocks (TPtr) never move. Handles (THdl) carry an exact logical size
// and a lock count; while locked their data address is stable and they may
// be neither resized nor disposed; unlocked, any resize may move the data.
// Failures raise SError: 1/2 null handle or zero block size, 1/3 resizing a
// locked handle or reallocating a misaligned block, 3/101 exhaustion or a
// negative handle size. Harmless misuse (disposing a locked or unknown
// handle, unlocking too often) is reported through UDebug::Alert and ignored.
//
// The global operator new/delete are deliberately NOT replaced: doing so
// fights the standard library and the sanitizers. Code wanting failures of
// object allocation as SError 3/101 uses UMemory::New directly or a
// class-level operator new forwarding to it.
//
// Single-threaded: the live-handle registry is not synchronised.
#pragma once

#include "foundation/Types.h"

namespace UMemory {

// Fixed blocks.
TPtr New(Uint32 size);
TPtr New(const void* data, Uint32 size);
TPtr NewClear(Uint32 size);
void Dispose(TPtr p);
TPtr Reallocate(TPtr p, Uint32 size);

// Handles.
THdl NewHandle(Int32 size);
THdl NewHandle(const void* data, Int32 size);
THdl NewHandleClear(Int32 size);
void Dispose(THdl h);
Uint32 GetSize(THdl h);
void SetSize(THdl h, Int32 size);
void Reallocate(THdl h, Int32 size);
void ReallocateClear(THdl h, Int32 size);
void* Lock(THdl h);
void Unlock(THdl h);
Uint32 GetLockCount(THdl h);  // 0 for null or unknown
void Set(THdl h, const void* data, Uint32 size);
void Append(THdl h, const void* data, Uint32 size);
Uint32 Insert(THdl h, Uint32 offset, const void* data, Uint32 size);
Uint32 Remove(THdl h, Uint32 offset, Uint32 size);
Uint32 Replace(THdl h, Uint32 offset, Uint32 oldSize, const void* data, Uint32 newSize);
Uint32 Read(THdl h, Uint32 offset, void* buf, Uint32 size);
Uint32 ReadLong(THdl h, Uint32 offset);  // native byte order, as stored
void SetPurgeable(THdl h);
bool IsPurged(THdl h);

// Plain bytes.
Uint32 Copy(void* dst, const void* src, Uint32 size);  // overlap-safe
void Fill(void* dst, Uint32 size, Uint8 byte);
void Clear(void* dst, Uint32 size);

// Comparison and search; bytes compare as unsigned.
bool Equal(const void* a, const void* b, Uint32 size);
int Compare(const void* a, const void* b, Uint32 size);
// The shorter range sorts first whatever its bytes.
int Compare(const void* a, Uint32 aSize, const void* b, Uint32 bSize);
const void* Search(const void* pattern, Uint32 patternSize, const void* data, Uint32 dataSize);
const void* SearchByte(Uint8 byte, const void* data, Uint32 size);
const void* SearchByteBackwards(Uint8 byte, const void* data, Uint32 size);
const Uint32* SearchLongArray(Uint32 value, const Uint32* array, Uint32 count);

// CRC-32, polynomial 0x04C11DB7, MSB first, no reflection, no final xor;
// with init 0xFFFFFFFF this is CRC-32/MPEG-2. Chainable.
Uint32 Checksum(const void* data, Uint32 size, Uint32 init);

// Next token after the previous one (*ioOffset + *ioLength); delimiters is a
// NUL-terminated set. Start a scan with both at 0.
bool NextToken(const void* data, Uint32 dataSize, const char* delimiters, Uint32* ioOffset,
               Uint32* ioLength);

}  // namespace UMemory
