/*
 * Turns RTF font charsets into Windows code pages and decodes 8-bit text to QString through iconv.
 * Decode takes shortcuts for pure ASCII and for 65001, which it reads as UTF-8. Otherwise it gets
 * a cached iconv handle from Handle, falling back to 1252 and then to Latin-1, and converts to
 * UTF-16LE straight into the QString's storage.
 */
#include "platform/widgets/CodePage.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

const auto InvalidHandle = reinterpret_cast<iconv_t>(-1);

struct TCharsetCodePage {
  int Charset;
  int CodePage;
};

constexpr std::array<TCharsetCodePage, 16> CharsetCodePages{{
    {0, 1252},
    {77, 10000},
    {128, 932},
    {129, 949},
    {130, 1361},
    {134, 936},
    {136, 950},
    {161, 1253},
    {162, 1254},
    {163, 1258},
    {177, 1255},
    {178, 1256},
    {186, 1257},
    {204, 1251},
    {222, 874},
    {238, 1250},
}};

// The iconv names tried for a code page, most specific first.
std::array<QByteArray, 2> IconvNames(int codePage) {
  if (codePage == 10000)
    return {"MACINTOSH", "MAC"};
  if (codePage == 874)
    return {"CP874", "TIS-620"};
  return {"CP" + QByteArray::number(codePage), "WINDOWS-" + QByteArray::number(codePage)};
}

bool IsAscii(const QByteArray &bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

} // namespace

int CodePageOfCharset(int charset) {
  for (const TCharsetCodePage &entry : CharsetCodePages)
    if (entry.Charset == charset)
      return entry.CodePage;
  return 0;
}

TCodePageDecoder::~TCodePageDecoder() {
  for (const auto &[codePage, handle] : FHandles)
    if (handle != InvalidHandle)
      iconv_close(static_cast<iconv_t>(handle));
}

void *TCodePageDecoder::Handle(int codePage) {
  const auto found = FHandles.find(codePage);
  if (found != FHandles.end())
    return found->second;
  // A failed open is cached too, as InvalidHandle, so a code page iconv lacks is tried only once;
  // the destructor skips such entries.
  iconv_t handle = InvalidHandle;
  for (const QByteArray &name : IconvNames(codePage)) {
    handle = iconv_open("UTF-16LE", name.constData());
    if (handle != InvalidHandle)
      break;
  }
  FHandles[codePage] = handle;
  return handle;
}

QString TCodePageDecoder::Decode(const QByteArray &bytes, int codePage) {
  // Bytes all below 0x80 are read as Latin-1 without opening any iconv handle.
  if (IsAscii(bytes))
    return QString::fromLatin1(bytes);
  if (codePage == 65001)
    return QString::fromUtf8(bytes);
  auto handle = static_cast<iconv_t>(Handle(codePage));
  if (handle == InvalidHandle)
    handle = static_cast<iconv_t>(Handle(1252));
  if (handle == InvalidHandle)
    return QString::fromLatin1(bytes);
  // Handles are reused across calls, so any shift state left by the previous conversion is cleared
  // first.
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  QString text(bytes.size() * 2, Qt::Uninitialized);
  auto *in = const_cast<char *>(bytes.constData());
  size_t inLeft = static_cast<size_t>(bytes.size());
  auto *out = reinterpret_cast<char *>(text.data());
  size_t outLeft = static_cast<size_t>(text.size()) * sizeof(QChar);
  // A byte gives at most two UTF-16 units, so the output never runs out; a
  // byte the page lacks becomes U+FFFD.
  while (inLeft > 0 && outLeft >= sizeof(QChar)) {
    if (iconv(handle, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
      break;
    if (errno == E2BIG)
      break;
    const char16_t replacement = 0xFFFD;
    std::memcpy(out, &replacement, sizeof replacement);
    out += sizeof replacement;
    outLeft -= sizeof replacement;
    // EINVAL means the input ends inside an incomplete sequence: one U+FFFD stands for all that is
    // left and the loop ends. Any other error here (an invalid sequence) skips just one byte.
    const size_t skip = errno == EINVAL ? inLeft : 1;
    in += skip;
    inLeft -= skip;
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
  }
  // Only the units written are kept: for 3 input bytes the buffer holds 6 QChars, and if 3 units
  // came out, 3 remain.
  text.truncate((out - reinterpret_cast<char *>(text.data())) / sizeof(QChar));
  return text;
}
