#pragma once
// Decoding of Windows code pages, which RTF documents name for their 8-bit
// text (\ansicpg, a font's \fcharset). Qt Core decodes only the Unicode forms,
// so the C library's iconv does it; handles are opened once per code page.

#include <QByteArray>
#include <QString>
#include <map>

class TCodePageDecoder {
public:
  TCodePageDecoder() = default;
  ~TCodePageDecoder();
  TCodePageDecoder(const TCodePageDecoder &) = delete;
  TCodePageDecoder &operator=(const TCodePageDecoder &) = delete;

  // Bytes the code page does not define become U+FFFD; an unknown code page
  // reads as Windows-1252.
  QString Decode(const QByteArray &bytes, int codePage);

private:
  void *Handle(int codePage);

  std::map<int, void *> FHandles;
};

// The code page of an RTF font character set (\fcharsetN); 0 when the
// character set names none and the document's own code page applies.
int CodePageOfCharset(int charset);
