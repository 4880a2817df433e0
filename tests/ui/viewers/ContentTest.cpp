/*
 * Checks how a field's type and bytes choose a viewer. A table pairs memo, blob, string and NULL
 * fields with the viewer kind SelectFormByContent must return. Further tests probe the single
 * content checks (RTF, XML, JSON, HTML, image) at their length limits, on NULL and on very long
 * values. In these cases memo types are routed by their content, blobs reach only Image, Rich or
 * Hex, and NULL or other column types get Hex. KindName turns kinds into strings, so a failing
 * case prints names rather than numbers.
 */
#include "PictureFixture.h"

#include "support/TestEnv.h"
#include "ui/viewers/BlobDBViewFormSelector.h"

#include <gtest/gtest.h>

namespace {

using viewertest::Picture;

// Gives a printable name so EXPECT_STREQ can show which kind was chosen. "?" covers a value
// outside the switch.
const char *KindName(TViewerKind kind) {
  switch (kind) {
  case TViewerKind::Text:
    return "Text";
  case TViewerKind::Rich:
    return "Rich";
  case TViewerKind::Xml:
    return "Xml";
  case TViewerKind::Html:
    return "Html";
  case TViewerKind::Json:
    return "Json";
  case TViewerKind::Image:
    return "Image";
  case TViewerKind::Hex:
    return "Hex";
  }
  return "?";
}

// One table row: a label printed on failure, the content handed to the selector, and the kind it
// must return.
struct TSelectCase {
  const char *Name;
  TFieldContent Field;
  TViewerKind Expected;
};

const QByteArray Rtf = "{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Arial;}}Hello\\par}";
const QByteArray XmlDeclared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>1</a>\n";
// Without a declaration, XML is recognised by a closing tag after the last CR. So the CR LF
// version is Xml, while the LF-only version stays Text.
const QByteArray XmlCrLf = "<root>\r\n  <item>1</item>\r\n</root>\r\n";
const QByteArray XmlLf = "<root>\n  <item>1</item>\n</root>\n";
const QByteArray JsonObject = "{\"name\": \"value\", \"n\": [1, 2]}";
const QByteArray JsonArray = "[1, 2, 3]";
const QByteArray Html = "<html><body><p>Hello world</p></body></html>";
const QByteArray HtmlUpperDoctype = "<!DOCTYPE HTML PUBLIC><HTML><BODY>x</BODY></HTML>";
const QByteArray HtmlLowerDoctype = "<!doctype html><html><body>x</body></html>";

// Every text case is built for both ftWideMemo and ftMemo, then the blob cases follow once. The
// fixed seed 7 makes the random bytes the same on each run.
std::vector<TSelectCase> SelectCases() {
  const QByteArray png = Picture("PNG");
  const QByteArray jpeg = Picture("JPEG");
  const QByteArray random = testenv::RandomBytes(4096, 7);
  std::vector<TSelectCase> cases;
  for (TFieldType memo : {ftWideMemo, ftMemo}) {
    const auto text = [memo](const QByteArray &bytes) { return TFieldContent::Of(memo, bytes); };
    cases.insert(
        cases.end(),
        {
            {"text RTF", text(Rtf), TViewerKind::Rich},
            {"text XML with declaration", text(XmlDeclared), TViewerKind::Xml},
            {"text XML upper-case declaration", text("<?XML version=\"1.0\"?><a/>"),
             TViewerKind::Xml},
            {"text XML without declaration, CR LF", text(XmlCrLf), TViewerKind::Xml},
            {"text XML without declaration, LF only", text(XmlLf), TViewerKind::Text},
            {"text of 4 characters is never XML", text("<a/>"), TViewerKind::Text},
            {"text JSON object", text(JsonObject), TViewerKind::Json},
            {"text JSON array", text(JsonArray), TViewerKind::Json},
            {"text HTML", text(Html), TViewerKind::Html},
            {"text HTML upper-case doctype", text(HtmlUpperDoctype), TViewerKind::Html},
            {"text HTML lower-case doctype", text(HtmlLowerDoctype), TViewerKind::Html},
            {"text HTML after a blank", text(" " + Html), TViewerKind::Text},
            {"text HTML shorter than 20 bytes", text("<html>hi</html>"), TViewerKind::Text},
            {"text holding PNG bytes", text(png), TViewerKind::Text},
            {"text holding JPEG bytes", text(jpeg), TViewerKind::Text},
            {"text holding random bytes", text(random), TViewerKind::Text},
            {"plain text", text("Just some words\r\nand a second line"), TViewerKind::Text},
            {"empty text", text(""), TViewerKind::Text},
            {"NULL text", TFieldContent::Null(memo), TViewerKind::Hex},
        });
  }
  // A blob is taken as Image or Rich here, never as Xml, Json or Html. An eight-byte PNG signature
  // alone or followed by noise still gives Hex, so a matching start is not enough. Text starting
  // "BM" or "GIF" stays Hex as well.
  const auto blob = [](const QByteArray &bytes) { return TFieldContent::Of(ftBlob, bytes); };
  cases.insert(
      cases.end(),
      {
          {"bytes PNG", blob(png), TViewerKind::Image},
          {"bytes JPEG", blob(jpeg), TViewerKind::Image},
          {"bytes RTF", blob(Rtf), TViewerKind::Rich},
          {"bytes XML", blob(XmlDeclared), TViewerKind::Hex},
          {"bytes JSON", blob(JsonObject), TViewerKind::Hex},
          {"bytes HTML", blob(Html), TViewerKind::Hex},
          {"bytes random", blob(random), TViewerKind::Hex},
          {"bytes PNG cut after its signature", blob(png.left(8)), TViewerKind::Hex},
          {"bytes PNG signature then noise", blob(png.left(8) + random), TViewerKind::Hex},
          {"bytes text starting like a bitmap",
           blob("BMW and other makers of cars, listed by the year they began."), TViewerKind::Hex},
          {"bytes text starting like a GIF", blob("GIF89a is the name of a format, no more."),
           TViewerKind::Hex},
          {"bytes empty", blob(""), TViewerKind::Hex},
          {"bytes NULL", TFieldContent::Null(ftBlob), TViewerKind::Hex},
          {"string column holding JSON", TFieldContent::Of(ftString, JsonObject), TViewerKind::Hex},
      });
  return cases;
}

} // namespace

TEST(SelectFormByContentTest, PicksTheViewerThatFitsTypeAndContent) {
  // The case name is streamed with each check, so one mismatch names its case and the loop goes on
  // to the rest.
  for (const TSelectCase &c : SelectCases())
    EXPECT_STREQ(KindName(SelectFormByContent(c.Field)), KindName(c.Expected)) << c.Name;
}

TEST(SelectFormByContentTest, RandomBinaryValuesNeverPassForPictures) {
  // Image formats without a signature must not claim arbitrary bytes.
  for (quint32 seed = 1; seed <= 200; ++seed) {
    // Seeds 1 to 200 give blobs of 65 to 264 bytes, and none may pass as a picture.
    const TFieldContent field = TFieldContent::Of(ftBlob, testenv::RandomBytes(64 + seed, seed));
    EXPECT_FALSE(IsImageContent(field)) << "seed " << seed;
  }
}

TEST(ContentTestsTest, LengthLimitsAndNull) {
  const auto text = [](const QByteArray &bytes) { return TFieldContent::Of(ftWideMemo, bytes); };
  // RTF needs at least 10 bytes and a case-sensitive "rtf" within the first 10. "{\rtf1}" has 7
  // bytes, and in "0123456789rtf" the "rtf" starts at byte 10.
  EXPECT_FALSE(IsRtfContent(text("{\\rtf1}"))) << "shorter than 10 bytes";
  EXPECT_TRUE(IsRtfContent(text("    {\\rtf1 x}"))) << "rtf anywhere in the first 10 bytes";
  EXPECT_FALSE(IsRtfContent(text("{\\RTF1 abcdef}"))) << "case-sensitive";
  EXPECT_FALSE(IsRtfContent(text("0123456789rtf"))) << "rtf after the first 10 bytes";
  EXPECT_FALSE(IsJsonContent(text("{\\rtf1 abc}")));
  // A single "{" already counts as JSON, while RTF's "{\rtf" start is excluded and a leading blank
  // is not skipped.
  EXPECT_TRUE(IsJsonContent(text("{")));
  EXPECT_FALSE(IsJsonContent(text(" [1]"))) << "no blank skipped";
  // HTML needs at least 20 bytes. The 19-byte value fails, and adding "x" makes it pass, with the
  // tag in any case.
  EXPECT_FALSE(IsHtmlContent(text("<html><body></body>"))) << "19 bytes";
  EXPECT_TRUE(IsHtmlContent(text("<HTML><body></body>x")));
  // The tail after the last CR must be a closing tag. Trailing blanks and line ends are trimmed
  // first, so "  </root>   \r\n\r\n" still ends in a tag.
  EXPECT_TRUE(IsXmlContent(text("<root>\r\n</root>"))) << "tail after the last CR";
  EXPECT_FALSE(IsXmlContent(text("<root>\r\n</root> trailing"))) << "last line is no tag";
  EXPECT_TRUE(IsXmlContent(text("<root>\r\n  </root>   \r\n\r\n"))) << "trimmed tail";
}

// A NULL field fails every check, whatever its column type.
TEST(ContentTestsTest, NullFieldPassesNoTest) {
  const TFieldContent null = TFieldContent::Null(ftWideMemo);
  EXPECT_FALSE(IsRtfContent(null));
  EXPECT_FALSE(IsXmlContent(null));
  EXPECT_FALSE(IsJsonContent(null));
  EXPECT_FALSE(IsHtmlContent(null));
  EXPECT_FALSE(IsImageContent(TFieldContent::Null(ftBlob)));
}

TEST(ContentTestsTest, XmlTailLooksOnlyAtTheLast100Bytes) {
  // A long value is judged by its end: the closing tag after the last CR of
  // the final 100 bytes, whatever comes before.
  QByteArray big(5 * 1024 * 1024, 'x');
  // The 5 MiB run of x is followed by "\r\n</doc>", inside the last 100 bytes. In the second value
  // the only CR is far before them, so it is not XML.
  EXPECT_TRUE(IsXmlContent(TFieldContent::Of(ftWideMemo, "<doc>" + big + "\r\n</doc>")));
  EXPECT_FALSE(IsXmlContent(TFieldContent::Of(ftWideMemo, "<doc>\r\n" + big + "</doc>")));
}

TEST(ContentTestsTest, FieldPrefixTextReadsBytesAsEightBitCharacters) {
  // Each byte becomes one Latin-1 character, so \xE9 gives é and a count of 3 keeps "été". A count
  // beyond the length returns the whole text.
  EXPECT_EQ(FieldPrefixText("\xE9t\xE9 and more", 3), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
  EXPECT_EQ(FieldPrefixText("ab", 10), "ab");
}
