// UDocumentList: a private copy of the command line and a read position.
// Whether the line is one item or many is decided on the first read, from the
// whole line; the copy is freed once the position reaches its end.
#include "shell/UDocumentList.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace UDocumentList {
namespace {

std::string sText;
size_t sPos = 0;
bool sStarted = false;
TURLRecogniser sRecogniser = nullptr;

uint32_t CopyOut(const char* item, size_t length, char* buffer, uint32_t max) {
  auto n = static_cast<uint32_t>(std::min<size_t>(length, max));
  if (n && buffer) std::memcpy(buffer, item, n);
  return n;
}

}  // namespace

void Set(const char* text, uint32_t length) {
  Clear();
  if (text && length) sText.assign(text, length);
}

void Clear() {
  std::string().swap(sText);
  sPos = 0;
  sStarted = false;
}

bool IsEmpty() {
  return sText.empty();
}

uint32_t Next(char* buffer, uint32_t max) {
  for (;;) {
    if (sPos >= sText.size()) {
      Clear();
      return 0;
    }
    if (!sStarted) {
      sStarted = true;
      if (std::count(sText.begin(), sText.end(), ':') <= 1) {
        size_t begin = 0, end = sText.size();
        if (sText[begin] == '"') ++begin;
        if (end > begin && sText[end - 1] == '"') --end;
        std::string item = sText.substr(begin, end - begin);
        Clear();
        if (item.empty()) return 0;
        return CopyOut(item.data(), item.size(), buffer, max);
      }
    }
    size_t end = sText.find(' ', sPos);
    if (end == std::string::npos) end = sText.size();
    size_t begin = sPos;
    sPos = end + 1;
    if (end > begin) {
      uint32_t n = CopyOut(sText.data() + begin, end - begin, buffer, max);
      if (sPos >= sText.size()) Clear();
      return n;
    }
    // Two spaces in a row: no empty items.
  }
}

void SetURLRecogniser(TURLRecogniser recogniser) {
  sRecogniser = recogniser;
}

bool IsURL(const char* text, uint32_t length) {
  return sRecogniser != nullptr && sRecogniser(text, length);
}

}  // namespace UDocumentList
