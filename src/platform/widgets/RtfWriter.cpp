/*
 * Writes a QTextDocument as RTF in two passes. Body walks each block and fragment, writing a full
 * set of character words for every fragment and collecting the fonts and colours used into TTables
 * as it goes. Header then lists those tables, so their numbers match the \f and \cf words already
 * in the body. SaveRichText joins header, body and the closing brace.
 */
#include "platform/widgets/RtfWriter.h"

#include <QColor>
#include <QHash>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <vector>

namespace {

// Fonts and colours in the order the text first uses them; colour 0 is the
// automatic one.
class TTables {
public:
  // Fonts are numbered from 0 in the order they are first used.
  int FontIndex(const QString &family) {
    if (!FFontIndex.contains(family)) {
      FFontIndex.insert(family, static_cast<int>(FFonts.size()));
      FFonts.push_back(family);
    }
    return FFontIndex.value(family);
  }
  // Colours are numbered from 1 because the colour table opens with an empty entry 0; the first
  // colour used gets 1. Keyed by rgb(), so colours that differ only in alpha share one entry.
  int ColorIndex(const QColor &color) {
    const QRgb rgb = color.rgb();
    if (!FColorIndex.contains(rgb)) {
      FColors.push_back(color);
      FColorIndex.insert(rgb, static_cast<int>(FColors.size()));
    }
    return FColorIndex.value(rgb);
  }
  const std::vector<QString> &Fonts() const { return FFonts; }
  const std::vector<QColor> &Colors() const { return FColors; }

private:
  QHash<QString, int> FFontIndex;
  std::vector<QString> FFonts;
  QHash<QRgb, int> FColorIndex;
  std::vector<QColor> FColors;
};

void AppendEscaped(QByteArray &out, const QString &text) {
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    if (unit == u'\\' || unit == u'{' || unit == u'}') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit == u'\t') {
      out += "\\tab ";
    } else if (unit == 0x2028) {
      out += "\\line ";
    } else if (unit == 0x00A0) {
      out += "\\~";
    } else if (unit >= 0x20 && unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit >= 0x80 && unit != QChar::ObjectReplacementCharacter) {
      out += "\\u" + QByteArray::number(static_cast<qint16>(unit)) + '?';
    }
  }
}

QString FamilyOf(const QTextCharFormat &format, const QTextDocument &document) {
  const QStringList families = format.fontFamilies().toStringList();
  return families.isEmpty() ? document.defaultFont().family() : families.first();
}

int HalfPointsOf(const QTextCharFormat &format, const QTextDocument &document) {
  double points = format.fontPointSize();
  if (points <= 0)
    points = document.defaultFont().pointSizeF();
  // Example: 10.5 points gives 21; when neither the format nor the document has a size, 24 (12
  // points).
  return points > 0 ? qRound(points * 2) : 24;
}

QByteArray AlignmentWord(Qt::Alignment alignment) {
  if (alignment & Qt::AlignHCenter)
    return "\\qc";
  if (alignment & Qt::AlignRight)
    return "\\qr";
  if (alignment & Qt::AlignJustify)
    return "\\qj";
  // Left alignment needs no word, since \pard already resets it.
  return QByteArray();
}

QByteArray FormatWords(const QTextCharFormat &format, const QTextDocument &document,
                       TTables &tables) {
  // \plain first makes each fragment's format complete on its own, independent of the fragment
  // before.
  QByteArray words = "\\plain\\f" +
                     QByteArray::number(tables.FontIndex(FamilyOf(format, document))) + "\\fs" +
                     QByteArray::number(HalfPointsOf(format, document));
  if (format.fontWeight() >= QFont::Bold)
    words += "\\b";
  if (format.fontItalic())
    words += "\\i";
  if (format.fontUnderline())
    words += "\\ul";
  if (format.fontStrikeOut())
    words += "\\strike";
  if (format.hasProperty(QTextFormat::ForegroundBrush) &&
      format.foreground().style() != Qt::NoBrush)
    words += "\\cf" + QByteArray::number(tables.ColorIndex(format.foreground().color()));
  // The space ends the last control word, so text starting with a letter or digit is not read as
  // part of it.
  return words + ' ';
}

QByteArray Body(const QTextDocument &document, TTables &tables) {
  QByteArray body;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // \par between blocks, none after the last.
    if (block != document.begin())
      body += "\\par\n";
    body += "\\pard" + AlignmentWord(block.blockFormat().alignment());
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      body += FormatWords(fragment.charFormat(), document, tables);
      AppendEscaped(body, fragment.text());
    }
  }
  return body;
}

QByteArray Header(const TTables &tables) {
  QByteArray header = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
  for (std::size_t i = 0; i < tables.Fonts().size(); ++i) {
    header += "{\\f" + QByteArray::number(static_cast<int>(i)) + "\\fnil\\fcharset0 ";
    AppendEscaped(header, tables.Fonts()[i]);
    header += ";}";
  }
  header += "}\n{\\colortbl;";
  for (const QColor &color : tables.Colors())
    header += "\\red" + QByteArray::number(color.red()) + "\\green" +
              QByteArray::number(color.green()) + "\\blue" + QByteArray::number(color.blue()) + ';';
  return header + "}\n";
}

} // namespace

QByteArray SaveRichText(const QTextDocument &document) {
  TTables tables;
  // The body first: it fills the tables the header lists.
  const QByteArray body = Body(document, tables);
  return Header(tables) + body + "}";
}
