#include "platform/widgets/TextWrap.h"

#include <QTextDocument>
#include <gtest/gtest.h>

TEST(TextWrapTest, OnlyAWordTooLongToReadPerLineBreaksAnywhere) {
  // A line may break after the blank that ends a word: the word and its blank
  // are what the layout reads at once.
  const QString word999(999, 'x');
  const struct {
    const char *Name;
    QString Text;
    QTextOption::WrapMode Mode;
  } cases[] = {
      {"long prose", QString("Words of a paragraph, ").repeated(5000),
       QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"a word of 999 characters and a blank", "a " + word999 + " b",
       QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"a word of 1,000 characters and a blank", "a " + word999 + "x b", QTextOption::WrapAnywhere},
      {"the long word in a later paragraph", "short\nlines\n" + word999 + "yz",
       QTextOption::WrapAnywhere},
      {"ideographs, each a place to break", QString(5000, QChar(0x6587)),
       QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"empty", QString(), QTextOption::WrapAtWordBoundaryOrAnywhere},
  };
  for (const auto &c : cases) {
    QTextDocument document;
    document.setPlainText(c.Text);
    EXPECT_EQ(LinearWrapMode(document), c.Mode) << c.Name;
  }
}
