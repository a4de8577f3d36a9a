// Character classes, decimal conversions and the formatter. Allocation-free;
// the formatter builds each number in a 512-byte scratch area and never
// writes past maxSize nor a terminator.
#include "foundation/UText.h"

#include <array>

namespace {

// Only 0-127 are classified; 128-255 keep the value-initialised zero, so every Is* test is false
// for them. Bytes 9-13 get their own class, separate from the other control bytes.
constexpr std::array<Uint8, 256> MakeClassTable() {
  std::array<Uint8, 256> t{};
  for (int c = 0; c < 128; ++c) {
    Uint8 v = 0;
    if (c >= 9 && c <= 13)
      v = UText::kClassSpaceControl;
    else if (c < 32 || c == 127)
      v = UText::kClassControl;
    else if (c == 32)
      v = UText::kClassSpace;
    else if (c >= '0' && c <= '9')
      v = UText::kClassDigit | UText::kClassHex;
    else if (c >= 'a' && c <= 'z')
      v = UText::kClassLower | ((c <= 'f') ? UText::kClassHex : 0);
    else if (c >= 'A' && c <= 'Z')
      v = UText::kClassUpper | ((c <= 'F') ? UText::kClassHex : 0);
    else
      v = UText::kClassPunct;
    t[c] = v;
  }
  return t;
}

constexpr std::array<Uint8, 256> kClasses = MakeClassTable();

// Bounded output: Put() refuses once maxSize characters were written.
struct SOut {
  Uint8* buf;
  Uint32 max;
  // Bytes written so far; this is also the value %n stores and FormatArgs returns.
  Uint32 count;
  // A false return is every caller's signal to stop, because once the buffer is full nothing more
  // is written.
  bool Put(Uint8 c) {
    if (count >= max) return false;
    buf[count++] = c;
    return true;
  }
  bool Full() const { return count >= max; }
};

int DigitValue(Uint8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 exceeds any accepted base (at most 36), so the digit loop's comparison against base ends
  // the number at any byte that is not a letter or digit.
  return 99;
}

// strtol/strtoul parsing over a NUL-terminated buffer; the magnitude
// saturates at 2^63 so callers can saturate to 32 bits.
void ParseNumber(const char* s, Uint32 base, bool* outNegative, Uint64* outMagnitude,
                 bool* outValid) {
  *outNegative = false;
  *outMagnitude = 0;
  *outValid = false;
  // Base 0 means detect from the prefix; 1 and bases above 36 return with outValid still false.
  if (base == 1 || base > 36) return;
  const Uint8* p = reinterpret_cast<const Uint8*>(s);
  while (*p == ' ' || (*p >= 9 && *p <= 13)) ++p;
  if (*p == '+' || *p == '-') *outNegative = (*p++ == '-');
  // The prefix is consumed only when a hex digit follows it. So in base 0, "0x" alone is taken as
  // octal and stops at 'x' with the value 0.
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    // A leading '0' selects octal, so "017" gives 15.
    base = (p[0] == '0') ? 8 : 10;
  }
  Uint64 value = 0;
  constexpr Uint64 kCap = Uint64(1) << 40;  // far above any 32-bit result
  while (DigitValue(*p) < static_cast<int>(base)) {
    *outValid = true;
    // Once value reaches the cap it stops growing, but digits are still consumed and the input
    // still counts as valid, so an overlong number saturates instead of overflowing.
    if (value < kCap) value = value * base + static_cast<Uint64>(DigitValue(*p));
    ++p;
  }
  *outMagnitude = value;
}

// Shared front of both conversions: skip spaces and '0's, copy at most 63
// bytes, terminate. Returns false when nothing is left.
bool PrepareDigits(const void* text, Uint32 size, char (&local)[64]) {
  if (text == nullptr || size == 0) return false;
  const Uint8* p = static_cast<const Uint8*>(text);
  Uint32 i = 0;
  while (i < size && (p[i] == ' ' || p[i] == '0')) ++i;
  // Text made only of spaces and zeros returns false, which the callers turn into 0; "000"
  // therefore yields 0 without being parsed.
  if (i == size) return false;
  Uint32 n = size - i;
  // Longer input is cut to 63 bytes, leaving room for the terminator that ParseNumber relies on.
  if (n > 63) n = 63;
  for (Uint32 k = 0; k < n; ++k) local[k] = static_cast<char>(p[i + k]);
  local[n] = 0;
  return true;
}

// Size of FormatArgs' per-conversion buffer; the kMaxDigits clamp keeps every numeric conversion
// inside it.
constexpr Uint32 kScratch = 512;

}  // namespace

namespace UText {

Uint8 GetClass(Uint8 c) {
  return kClasses[c];
}
bool IsSpace(Uint8 c) {
  return (kClasses[c] & (kClassSpaceControl | kClassSpace)) != 0;
}
bool IsPrintable(Uint8 c) {
  return (kClasses[c] & (kClassSpace | kClassPunct | kClassDigit | kClassLower | kClassUpper)) != 0;
}
bool IsControl(Uint8 c) {
  return (kClasses[c] & (kClassControl | kClassSpaceControl)) != 0;
}
bool IsPunct(Uint8 c) {
  return (kClasses[c] & kClassPunct) != 0;
}
bool IsDigit(Uint8 c) {
  return (kClasses[c] & kClassDigit) != 0;
}
bool IsHex(Uint8 c) {
  return (kClasses[c] & kClassHex) != 0;
}
bool IsLower(Uint8 c) {
  return (kClasses[c] & kClassLower) != 0;
}
bool IsUpper(Uint8 c) {
  return (kClasses[c] & kClassUpper) != 0;
}
bool IsAlpha(Uint8 c) {
  return (kClasses[c] & (kClassLower | kClassUpper)) != 0;
}
bool IsAlphaNumeric(Uint8 c) {
  return (kClasses[c] & (kClassLower | kClassUpper | kClassDigit)) != 0;
}
Uint8 ToLower(Uint8 c) {
  // Upper and lower case ASCII letters differ by 32; every other byte, including 128-255, passes
  // through unchanged.
  return (c >= 'A' && c <= 'Z') ? static_cast<Uint8>(c + 32) : c;
}
Uint8 ToUpper(Uint8 c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Uint8>(c - 32) : c;
}

int CompareInsensitive(const void* a, const void* b, Uint32 size) {
  const Uint8* pa = static_cast<const Uint8*>(a);
  const Uint8* pb = static_cast<const Uint8*>(b);
  for (Uint32 i = 0; i < size; ++i) {
    // Comparison is on lower-cased unsigned bytes, so "_" (95) sorts before "A", which folds to
    // 97.
    Uint8 ca = ToLower(pa[i]), cb = ToLower(pb[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

Int32 TextToInteger(const void* text, Uint32 size, Uint32 /*reserved*/, Uint32 base) {
  char local[64];
  if (!PrepareDigits(text, size, local)) return 0;
  bool negative, valid;
  Uint64 mag;
  ParseNumber(local, base, &negative, &mag, &valid);
  if (!valid) return 0;
  // A magnitude of 2^31 or more returns INT32_MIN directly, because negating it as an Int32 cannot
  // be done.
  if (negative) return mag >= 0x80000000u ? INT32_MIN : -static_cast<Int32>(mag);
  return mag > 0x7FFFFFFFu ? INT32_MAX : static_cast<Int32>(mag);
}

Uint32 TextToUInteger(const void* text, Uint32 size, Uint32 /*reserved*/, Uint32 base) {
  char local[64];
  if (!PrepareDigits(text, size, local)) return 0;
  bool negative, valid;
  Uint64 mag;
  ParseNumber(local, base, &negative, &mag, &valid);
  if (!valid) return 0;
  if (mag > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  Uint32 v = static_cast<Uint32>(mag);
  // Negation is modulo 2^32, so "-1" gives 4294967295.
  return negative ? 0u - v : v;
}

Uint32 IntegerToText(void* buf, Uint32 maxSize, Int32 value, bool separators) {
  if (maxSize == 0) return 0;
  Uint8* out = static_cast<Uint8*>(buf);
  // Handled separately because the digit loop emits nothing for 0.
  if (value == 0) {
    out[0] = '0';
    return 1;
  }
  char tmp[16];  // "-2,147,483,648" is 14 characters
  int pos = sizeof tmp;
  // The magnitude is taken as unsigned, so INT32_MIN gives 2147483648 without overflow.
  Uint32 mag = value < 0 ? 0u - static_cast<Uint32>(value) : static_cast<Uint32>(value);
  int digits = 0;
  while (mag != 0) {
    // Digits are built right to left, with a comma before every fourth, seventh and later digit,
    // so 1234567 becomes "1,234,567".
    if (separators && digits != 0 && digits % 3 == 0) tmp[--pos] = ',';
    tmp[--pos] = static_cast<char>('0' + mag % 10);
    mag /= 10;
    ++digits;
  }
  if (value < 0) tmp[--pos] = '-';
  Uint32 len = static_cast<Uint32>(sizeof tmp - pos);
  // The cut keeps the leftmost characters: with separators and maxSize 3, -1234 gives "-1,".
  if (len > maxSize) len = maxSize;
  for (Uint32 i = 0; i < len; ++i) out[i] = static_cast<Uint8>(tmp[pos + i]);
  return len;
}

Uint32 Format(void* buf, Uint32 maxSize, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Uint32 n = FormatArgs(buf, maxSize, fmt, args);
  va_end(args);
  return n;
}

Uint32 FormatArgs(void* buf, Uint32 maxSize, const char* fmt, va_list args) {
  SOut out{static_cast<Uint8*>(buf), maxSize, 0};
  if (maxSize == 0 || fmt == nullptr) return 0;
  va_list ap;
  // The copy is what gets consumed, so the caller's va_list is untouched. The copy is released at
  // done.
  va_copy(ap, args);
  const Uint8* f = reinterpret_cast<const Uint8*>(fmt);

  while (*f != 0) {
    if (*f != '%') {
      if (!out.Put(*f++)) break;
      continue;
    }
    ++f;
    bool left = false, plus = false, space = false, alt = false, zero = false;
    for (;; ++f) {
      if (*f == '-')
        left = true;
      else if (*f == '+')
        plus = true;
      else if (*f == ' ')
        space = true;
      else if (*f == '#')
        alt = true;
      else if (*f == '0')
        zero = true;
      else
        break;
    }
    Int64 width = 0;
    if (*f == '*') {
      ++f;
      Int32 w = va_arg(ap, Int32);
      if (w < 0) {
        left = true;
        // A negative '*' width means left alignment with its magnitude; Int64 keeps the negation
        // of INT32_MIN from overflowing.
        width = -static_cast<Int64>(w);
      } else {
        width = w;
      }
    } else {
      while (*f >= '0' && *f <= '9') {
        // Width stops growing once it passes 0x7FFFFFFF, so a long run of digits cannot overflow
        // it.
        if (width < 0x7FFFFFFF) width = width * 10 + (*f - '0');
        ++f;
      }
    }
    Int64 precision = -1;
    if (*f == '.') {
      ++f;
      precision = 0;
      if (*f == '*') {
        ++f;
        Int32 p = va_arg(ap, Int32);
        // A negative '*' precision counts as no precision.
        precision = p < 0 ? -1 : p;
      } else {
        while (*f >= '0' && *f <= '9') {
          if (precision < 0x7FFFFFFF) precision = precision * 10 + (*f - '0');
          ++f;
        }
      }
    }
    bool half = false;
    // Any run of length modifiers is skipped, and only 'h' has an effect.
    while (*f == 'h' || *f == 'l' || *f == 'L') {
      if (*f == 'h') half = true;
      ++f;
    }
    // As in printf, '-' cancels '0': padding then goes on the right and is made of spaces.
    if (left) zero = false;

    // The converted text: either a pointer into caller text or the scratch.
    Uint8 scratch[kScratch];
    // text starts at the scratch area; %s points it at the caller's characters instead, so strings
    // are not copied.
    const Uint8* text = scratch;
    Uint32 len = 0;
    const Uint8 conv = *f;
    // A '%' at the very end of fmt ends the output without consuming an argument.
    if (conv == 0) break;
    ++f;

    switch (conv) {
      case '%':
        // "%%" takes no width; continue skips the padding block.
        if (!out.Put('%')) goto done;
        continue;
      case 'c':
        scratch[0] = static_cast<Uint8>(va_arg(ap, int));
        len = 1;
        break;
      case 's': {
        // Without a precision the limit is effectively unbounded; with "%.3s", "hello" contributes
        // only "hel".
        Uint64 limit = precision < 0 ? ~Uint64(0) : static_cast<Uint64>(precision);
        if (alt) {
          const Uint8* p = va_arg(ap, const Uint8*);
          if (p != nullptr) {
            // Length-prefixed form: the first byte is the count and the characters follow it.
            len = p[0];
            if (len > limit) len = static_cast<Uint32>(limit);
            text = p + 1;
          }
        } else {
          const Uint8* p = va_arg(ap, const Uint8*);
          if (p != nullptr) {
            while (len < limit && p[len] != 0 && len < 0xFFFFFFFFu) ++len;
            text = p;
          }
        }
        break;
      }
      case 'n':
        if (half) {
          Int16* p = va_arg(ap, Int16*);
          // %n stores the count written so far and emits nothing; continue skips the padding.
          if (p != nullptr) *p = static_cast<Int16>(out.count);
        } else {
          int* p = va_arg(ap, int*);
          if (p != nullptr) *p = static_cast<int>(out.count);
        }
        continue;
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'p': {
        Uint64 mag;
        Uint8 sign = 0;
        if (conv == 'd' || conv == 'i') {
          Int32 v = va_arg(ap, Int32);
          // 'h' sign-extends the low 16 bits, so %hd of 65535 prints -1.
          if (half) v = static_cast<Int16>(v);
          if (v < 0)
            sign = '-';
          else if (plus)
            sign = '+';
          else if (space)
            sign = ' ';
          mag = v < 0 ? 0u - static_cast<Uint32>(v) : static_cast<Uint32>(v);
        } else if (conv == 'p') {
          mag = reinterpret_cast<std::uintptr_t>(va_arg(ap, void*));
          // Forces at least 8 digits; a larger pointer value still prints all of its digits.
          precision = 8;
        } else {
          Uint32 v = va_arg(ap, Uint32);
          mag = half ? static_cast<Uint16>(v) : v;
        }
        const Uint32 base = (conv == 'o')                                 ? 8
                            : (conv == 'x' || conv == 'X' || conv == 'p') ? 16
                                                                          : 10;
        const char* digitsOf = (conv == 'x') ? "0123456789abcdef" : "0123456789ABCDEF";
        // '#' adds "0x" or "0X" only for x and X, not for p.
        const bool hexPrefix = alt && (conv == 'x' || conv == 'X');
        Int64 minDigits;
        if (precision >= 0) {
          minDigits = precision;
        } else if (zero) {
          // With '0' and no precision, the zeros fill what the sign and prefix leave of the width:
          // %06d of -42 gives "-00042".
          minDigits = width - (sign ? 1 : 0) - (hexPrefix ? 2 : 0);
          if (minDigits < 1) minDigits = 1;
        } else {
          minDigits = 1;
        }
        // Four bytes are held back for the octal zero, the two-byte prefix and the sign, so a huge
        // width or precision can never write below scratch[0].
        constexpr Int64 kMaxDigits = kScratch - 4;
        if (minDigits > kMaxDigits) minDigits = kMaxDigits;
        // Digits are built from the right end of the scratch area.
        Uint32 pos = kScratch;
        Int64 nDigits = 0;
        while (mag != 0) {
          scratch[--pos] = static_cast<Uint8>(digitsOf[mag % base]);
          mag /= base;
          ++nDigits;
        }
        // The loop above emits nothing for the value 0, so this supplies its '0'. With an explicit
        // precision of 0, the value 0 prints no digits.
        while (nDigits < minDigits) {
          scratch[--pos] = '0';
          ++nDigits;
        }
        // For octal, '#' guarantees a leading zero, added only when the first digit is not already
        // '0'.
        if (conv == 'o' && alt && (nDigits == 0 || scratch[pos] != '0')) scratch[--pos] = '0';
        if (hexPrefix) {
          scratch[--pos] = static_cast<Uint8>(conv);
          scratch[--pos] = '0';
        }
        if (sign) scratch[--pos] = sign;
        text = scratch + pos;
        len = kScratch - pos;
        break;
      }
      default:
        goto done;  // unknown conversion (floating point included) ends the output
    }

    {
      // Width padding here is always spaces; zero fill was already added as digits.
      const Int64 pad = width > len ? width - len : 0;
      if (!left)
        for (Int64 i = 0; i < pad; ++i)
          if (!out.Put(' ')) goto done;
      for (Uint32 i = 0; i < len; ++i)
        if (!out.Put(text[i])) goto done;
      if (left)
        for (Int64 i = 0; i < pad; ++i)
          if (!out.Put(' ')) goto done;
    }
  }
// Every stop ends here, whether the buffer filled up or the conversion was unknown, so the copied
// va_list is always released.
done:
  va_end(ap);
  return out.count;
}

Uint32 TrimTrailingSpace(const void* text, Uint32 size) {
  const Uint8* p = static_cast<const Uint8*>(text);
  while (size != 0 && IsSpace(p[size - 1])) --size;
  return size;
}

Uint8* MakePString(Uint8 (&out)[256], const char* text) {
  // At most 255 characters are copied, because the length must fit in out[0]; longer text is cut
  // without notice.
  Uint32 n = 0;
  if (text != nullptr)
    while (n < 255 && text[n] != 0) {
      out[n + 1] = static_cast<Uint8>(text[n]);
      ++n;
    }
  out[0] = static_cast<Uint8>(n);
  return out;
}

}  // namespace UText
