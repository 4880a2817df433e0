#include "ui/viewers/TextLineEnds.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <array>
#include <vector>

namespace {

// What ends a paragraph of the document, in UTF-8 and in UTF-16 characters;
// each paragraph keeps the index of its own as its block's user state.
struct TLineEnd {
  QByteArray Bytes;
  int Characters;
};

const std::array<TLineEnd, 6> &LineEnds() {
  static const std::array<TLineEnd, 6> ends{{
      {"\r\n", 2},
      {"\n", 1},
      {"\r", 1},
      {"\xE2\x80\xA9", 1}, // U+2029, the paragraph separator
      {"\xEF\xB7\x90", 1}, // U+FDD0 and U+FDD1, which QTextDocument
      {"\xEF\xB7\x91", 1}, // takes for the start and end of a frame
  }};
  return ends;
}

// The user state of a paragraph whose break the user typed.
constexpr int Typed = -1;

// The index of the line end at the text's position; -1 when none is there.
int LineEndAt(const QString &text, qsizetype position) {
  switch (text.at(position).unicode()) {
  case u'\r':
    return position + 1 < text.size() && text.at(position + 1) == u'\n' ? 0 : 2;
  case u'\n':
    return 1;
  case 0x2029:
    return 3;
  case 0xFDD0:
    return 4;
  case 0xFDD1:
    return 5;
  default:
    return -1;
  }
}

} // namespace

QByteArray MostUsedLineEnd(const QByteArray &value) {
  // CR LF, LF and CR, in the order of the table of line ends.
  std::array<qsizetype, 3> counts{};
  std::array<qsizetype, 3> firstAt{};
  for (qsizetype i = 0; i < value.size(); ++i) {
    int end;
    if (value[i] == '\n')
      end = 1;
    else if (value[i] == '\r')
      end = i + 1 < value.size() && value[i + 1] == '\n' ? 0 : 2;
    else
      continue;
    if (counts[end]++ == 0)
      firstAt[end] = i;
    if (end == 0)
      ++i;
  }
  int most = 1;
  for (int end = 0; end < 3; ++end)
    if (counts[end] > counts[most] ||
        (counts[end] > 0 && counts[end] == counts[most] && firstAt[end] < firstAt[most]))
      most = end;
  return LineEnds()[most].Bytes;
}

QString TextNotKeptReason(const QByteArray &value) {
  // Checked in place: a large value is not decoded into a text only to be dropped.
  if (!value.isValidUtf8())
    return QStringLiteral("it holds bytes that are not UTF-8 text");
  return QStringLiteral("it holds characters that a text editor changes");
}

TTextLineEnds::TTextLineEnds(QTextDocument *document, QObject *parent)
    : QObject(parent), FDocument(document) {
  connect(document, &QTextDocument::contentsChange, this,
          [this](int position, int, int added) { Changed(position, added); });
}

QString TTextLineEnds::Load(const QByteArray &value) {
  // A byte-order mark is part of the value: shown, and kept.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  const QString text = decoder.decode(value);
  std::vector<int> ends;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const int end = LineEndAt(text, i);
    if (end < 0)
      continue;
    ends.push_back(end);
    i += LineEnds()[end].Characters - 1;
  }
  const QByteArray typed = MostUsedLineEnd(value);
  FTypedEnd = 0;
  while (LineEnds()[FTypedEnd].Bytes != typed)
    ++FTypedEnd;

  FLoading = true;
  FDocument->setPlainText(text);
  std::size_t paragraphs = 0;
  for (QTextBlock block = FDocument->begin(); block.isValid(); block = block.next(), ++paragraphs)
    block.setUserState(paragraphs < ends.size() ? ends[paragraphs] : Typed);
  FLoading = false;

  // Only a document that gives back exactly the value may write it.
  const QByteArrayView original(value);
  qsizetype offset = 0;
  bool same = paragraphs == ends.size() + 1;
  for (QTextBlock block = FDocument->begin(); same && block.isValid(); block = block.next()) {
    const QByteArray piece = block.text().toUtf8() + EndOf(block);
    same = original.sliced(offset).startsWith(piece);
    offset += piece.size();
  }
  return same && offset == value.size() ? QString() : TextNotKeptReason(value);
}

QByteArray TTextLineEnds::Bytes() const {
  QByteArray bytes;
  for (QTextBlock block = FDocument->begin(); block.isValid(); block = block.next())
    bytes += block.text().toUtf8() + EndOf(block);
  return bytes;
}

QByteArray TTextLineEnds::EndOf(const QTextBlock &block) const {
  if (!block.next().isValid())
    return QByteArray();
  const int end = block.userState();
  return LineEnds()[end >= 0 && end < int(LineEnds().size()) ? end : FTypedEnd].Bytes;
}

// Splitting a paragraph leaves its state with the first part, but its line
// end follows the last part: the break typed is the new one.
void TTextLineEnds::Changed(int position, int added) {
  if (FLoading)
    return;
  QTextBlock first = FDocument->findBlock(position);
  QTextBlock last = FDocument->findBlock(position + added);
  if (first.isValid() && last.isValid() && first != last && first.userState() != Typed &&
      last.userState() == Typed) {
    last.setUserState(first.userState());
    first.setUserState(Typed);
  }
}
