#include "ui/viewers/BlobDBViewFormSelector.h"

#include <QBuffer>
#include <QImageReader>
#include <array>

namespace {

// Text columns hold UTF-8, and the tests have always counted its bytes, so
// every test below reads bytes and never decodes the value.
QByteArray Head(const QByteArray &bytes, qsizetype count) {
  return QByteArray::fromRawData(bytes.constData(), std::min(count, bytes.size()));
}

QByteArray Tail(const QByteArray &bytes, qsizetype count) {
  const qsizetype size = std::min(count, bytes.size());
  return QByteArray::fromRawData(bytes.constData() + bytes.size() - size, size);
}

// Trims every byte up to the blank at both ends, as stored texts always were.
QByteArray TrimBytes(const QByteArray &bytes) {
  qsizetype start = 0;
  qsizetype end = bytes.size();
  while (start < end && static_cast<unsigned char>(bytes.at(start)) <= 32)
    ++start;
  while (end > start && static_cast<unsigned char>(bytes.at(end - 1)) <= 32)
    --end;
  return bytes.mid(start, end - start);
}

// The last line of an XML document is its closing tag. Only a carriage return
// ends the line looked at, so a tail without one fails.
bool EndsWithClosingTag(const QByteArray &bytes) {
  const QByteArray tail = TrimBytes(Tail(bytes, 100));
  const qsizetype cr = tail.lastIndexOf('\r');
  if (cr < 0)
    return false;
  const QByteArray lastLine = TrimBytes(tail.mid(cr + 1));
  return lastLine.startsWith("</") && lastLine.endsWith('>');
}

bool IsMemoType(TFieldType type) {
  return type == ftMemo || type == ftWideMemo;
}

using TContentTest = bool (*)(const TFieldContent &);

struct TContentRule {
  TContentTest Test;
  TViewerKind Kind;
};

// A memo opens on the first page whose test holds, the Text page otherwise.
constexpr std::array<TContentRule, 4> MemoRules{{
    {IsRtfContent, TViewerKind::Rich},
    {IsXmlContent, TViewerKind::Xml},
    {IsJsonContent, TViewerKind::Json},
    {IsHtmlContent, TViewerKind::Html},
}};

// A binary value opens as a picture when it is one, as rich text when it is
// RTF, on the default page otherwise.
constexpr std::array<TContentRule, 2> BlobRules{{
    {IsImageContent, TViewerKind::Image},
    {IsRtfContent, TViewerKind::Rich},
}};

template <std::size_t N>
TViewerKind FirstMatch(const std::array<TContentRule, N> &rules, const TFieldContent &field,
                       TViewerKind otherwise) {
  for (const TContentRule &rule : rules)
    if (rule.Test(field))
      return rule.Kind;
  return otherwise;
}

} // namespace

QString FieldPrefixText(const QByteArray &bytes, qsizetype count) {
  return QString::fromLatin1(Head(bytes, count));
}

bool IsRtfContent(const TFieldContent &field) {
  return !field.IsNull && field.Bytes.size() >= 10 && Head(field.Bytes, 10).contains("rtf");
}

bool IsXmlContent(const TFieldContent &field) {
  if (field.IsNull || field.Bytes.size() < 5)
    return false;
  return Head(field.Bytes, 5).toLower() == "<?xml" || EndsWithClosingTag(field.Bytes);
}

bool IsJsonContent(const TFieldContent &field) {
  if (field.IsNull)
    return false;
  return field.Bytes.startsWith('[') ||
         (field.Bytes.startsWith('{') && !Head(field.Bytes, 10).contains("rtf"));
}

bool IsHtmlContent(const TFieldContent &field) {
  if (field.IsNull || field.Bytes.size() < 20)
    return false;
  const QByteArray head = Head(field.Bytes, 20);
  return head.toLower().startsWith("<html") || head.toUpper().startsWith("<!DOCTYPE HTML");
}

bool IsImageContent(const TFieldContent &field) {
  if (field.IsNull || field.Bytes.isEmpty())
    return false;
  QBuffer buffer;
  buffer.setData(field.Bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return reader.canRead() && reader.size().isValid();
}

TViewerKind SelectFormByContent(const TFieldContent &field) {
  if (field.IsNull)
    return DefaultViewerKind;
  if (IsMemoType(field.DataType))
    return FirstMatch(MemoRules, field, TViewerKind::Text);
  if (IsBinaryLob(field.DataType))
    return FirstMatch(BlobRules, field, DefaultViewerKind);
  return DefaultViewerKind;
}
