#include "ui/viewers/FontText.h"

#include <QFontInfo>
#include <array>
#include <optional>

namespace {

struct TNamedColor {
  const char *Name;
  QRgb Rgb;
};

// The named colours of the stored texts, the system's text colour first (it
// has no fixed value, so it maps to the invalid colour).
constexpr std::array<TNamedColor, 20> NamedColors{{
    {"clBlack", 0x000000}, {"clMaroon", 0x800000},     {"clGreen", 0x008000},
    {"clOlive", 0x808000}, {"clNavy", 0x000080},       {"clPurple", 0x800080},
    {"clTeal", 0x008080},  {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0xFF0000},   {"clLime", 0x00FF00},       {"clYellow", 0xFFFF00},
    {"clBlue", 0x0000FF},  {"clFuchsia", 0xFF00FF},    {"clAqua", 0x00FFFF},
    {"clWhite", 0xFFFFFF}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0},
    {"clCream", 0xFFFBF0}, {"clMedGray", 0xA0A0A4},
}};

constexpr std::array<const char *, 3> SystemTextColorNames{{"clWindowText", "clDefault", "clNone"}};

struct TStyleWord {
  const char *Word;
  bool (QFont::*Get)() const;
  void (QFont::*Set)(bool);
};

constexpr std::array<TStyleWord, 4> StyleWords{{
    {"|Bold", &QFont::bold, &QFont::setBold},
    {"|Italic", &QFont::italic, &QFont::setItalic},
    {"|Underline", &QFont::underline, &QFont::setUnderline},
    {"|Strikeout", &QFont::strikeOut, &QFont::setStrikeOut},
}};

// Windows' "default" character set: the stored value is kept for older
// versions that read it; fonts here carry no character set.
constexpr int DefaultCharset = 1;

int PointSize(const QFont &font) {
  if (font.pointSize() > 0)
    return font.pointSize();
  return qRound(QFontInfo(font).pointSizeF());
}

// Cuts the text at the next comma: returns the part before it and leaves the
// rest after it; the whole text when there is no comma.
QString TakePart(QString &rest) {
  const qsizetype comma = rest.indexOf(',');
  const QString part = comma < 0 ? rest : rest.left(comma);
  rest = comma < 0 ? QString() : rest.mid(comma + 1);
  return part;
}

// The part without its first skip and last drop characters; nothing when it
// is too short to hold them.
std::optional<QString> Inner(const QString &part, qsizetype skip, qsizetype drop) {
  if (part.size() < skip + drop)
    return std::nullopt;
  return part.mid(skip, part.size() - skip - drop);
}

std::optional<int> ToInt(const QString &text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QString ColorToString(const QColor &color) {
  if (!color.isValid())
    return QString::fromLatin1(SystemTextColorNames[0]);
  const QRgb rgb = color.rgb() & 0xFFFFFF;
  for (const TNamedColor &named : NamedColors)
    if (named.Rgb == rgb)
      return QString::fromLatin1(named.Name);
  const uint bgr = static_cast<uint>(color.blue() << 16 | color.green() << 8 | color.red());
  return QStringLiteral("$%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

bool StringToColor(const QString &text, QColor &color) {
  const QString name = text.trimmed();
  for (const char *system : SystemTextColorNames)
    if (name.compare(QLatin1String(system), Qt::CaseInsensitive) == 0) {
      color = QColor();
      return true;
    }
  for (const TNamedColor &named : NamedColors)
    if (name.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0) {
      color = QColor::fromRgb(named.Rgb);
      return true;
    }
  bool ok = false;
  const uint bgr = name.startsWith('$') ? name.mid(1).toUInt(&ok, 16) : name.toUInt(&ok);
  if (!ok)
    return false;
  color = QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  return true;
}

QString FontToString(const QFont &font, const QColor &color, bool withColor) {
  QString styles;
  for (const TStyleWord &style : StyleWords)
    if ((font.*style.Get)())
      styles += QLatin1String(style.Word);
  if (styles.startsWith('|'))
    styles.remove(0, 1);
  QString text = QStringLiteral("%1, \"%2\", %3, [%4]")
                     .arg(DefaultCharset)
                     .arg(font.family())
                     .arg(PointSize(font))
                     .arg(styles);
  if (withColor)
    text += QStringLiteral(", [%1]").arg(ColorToString(color));
  return text;
}

void StringToFont(const QString &text, QFont &font, QColor &color, bool withColor) {
  QString rest = text;
  if (!ToInt(TakePart(rest)))
    return;
  const std::optional<QString> name = Inner(TakePart(rest), 2, 1);
  if (!name)
    return;
  font.setFamily(*name);
  const std::optional<QString> sizeText = Inner(TakePart(rest), 1, 0);
  const std::optional<int> size = sizeText ? ToInt(*sizeText) : std::nullopt;
  if (!size)
    return;
  // Size 0 has always meant "the default size"; QFont takes only positive sizes.
  if (*size > 0)
    font.setPointSize(*size);
  const std::optional<QString> styleText = Inner(TakePart(rest), 2, 1);
  if (!styleText)
    return;
  const QString styles = "|" + *styleText;
  for (const TStyleWord &style : StyleWords)
    (font.*style.Set)(styles.contains(QLatin1String(style.Word)));
  if (!withColor)
    return;
  if (const std::optional<QString> colorText = Inner(rest, 2, 1))
    StringToColor(*colorText, color);
}
