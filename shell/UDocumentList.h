// UDocumentList: the documents named on the command line, read one at a time.
//
// A command line with at most one colon is one single document (so a path
// with spaces stays whole), with one leading and one trailing double quote
// removed; otherwise the documents are its space-separated words. The list is
// freed when the last item has been read.
#pragma once
#include <cstdint>

namespace UDocumentList {

// Copies text (length bytes; nil or 0 clears the list).
void Set(const char* text, uint32_t length);
void Clear();
bool IsEmpty();

// Copies the next item (at most max bytes, no terminator) and returns its
// length; 0 when no item is left.
uint32_t Next(char* buffer, uint32_t max);

// The transport registers a recogniser here (the shell sits below it); with
// none, every item is taken as a path.
using TURLRecogniser = bool (*)(const char* text, uint32_t length);
void SetURLRecogniser(TURLRecogniser recogniser);
bool IsURL(const char* text, uint32_t length);

}  // namespace UDocumentList
