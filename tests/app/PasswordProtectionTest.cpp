/*
 * Checks the DES block routines against known answers and their padding and key rules, then the
 * password encoding built on them: stored hex text that must still decode, round trips, malformed
 * hex and refused input. Encryption works in 8-byte blocks and stores each byte as two upper-case
 * hex digits, so one block becomes 16 characters. Decryption drops trailing zero bytes, which is
 * why a password ending in one is refused before encoding.
 */
#include "app/PasswordProtection.h"
#include "app/Des.h"

#include "platform/core/Exception.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Only EQuenbyError is caught, so any other exception escapes and fails the test instead of being
// compared.
QString Message(const std::function<void()> &action) {
  try {
    action();
  } catch (const EQuenbyError &e) {
    return e.Message();
  }
  return QStringLiteral("<no error>");
}

} // namespace

TEST(Des, StandardKnownAnswers) {
  const struct {
    const char *key, *clear, *cipher;
  } cases[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    const QByteArray key = QByteArray::fromHex(c.key);
    const QByteArray cipher = QByteArray::fromHex(c.cipher);
    // The cipher is turned into upper-case hex so that it can be compared with the table's own
    // spelling.
    EXPECT_EQ(DesEncryptText(QByteArray::fromHex(c.clear), key).toHex().toUpper(), c.cipher);
    // Decryption drops trailing zero bytes, so only a block without them
    // comes back whole.
    if (!QByteArray::fromHex(c.clear).endsWith('\0')) {
      EXPECT_EQ(DesDecryptText(cipher, key), QByteArray::fromHex(c.clear));
    }
  }
}

TEST(Des, PaddingAndKeyPreparation) {
  const QByteArray key("short");
  // "abc" is padded up to one 8-byte block, and "123456789" (9 bytes) needs two blocks, so 16
  // bytes.
  EXPECT_EQ(DesEncryptText("abc", key).size(), 8);
  EXPECT_EQ(DesDecryptText(DesEncryptText("abc", key), key), "abc");
  EXPECT_EQ(DesEncryptText("123456789", key).size(), 16);
  // A key shorter than 8 bytes acts as if padded with zero bytes, and one longer than 8 is cut to
  // its first 8.
  EXPECT_EQ(DesEncryptText("abc", "short"), DesEncryptText("abc", QByteArray("short\0\0\0", 8)));
  EXPECT_EQ(DesEncryptText("abc", "12345678"), DesEncryptText("abc", "12345678ignored"));
  EXPECT_TRUE(DesEncryptText("", key).isEmpty());
  // Bytes after the last whole block are no cipher text.
  const QByteArray cipher = DesEncryptText("12345678", key);
  EXPECT_EQ(DesDecryptText(cipher + "xyz", key), "12345678");
}

// Stored texts written by earlier versions must keep reading.
TEST(PasswordProtection, StoredTextsOfEarlierVersions) {
  const struct {
    QString password, stored;
  } cases[] = {
      {"", ""},
      {"secret", "243864BD65A01DB0"},
      {"12345678", "7D3544C2485A9393"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.password.toStdString());
    EXPECT_EQ(EncryptPassword(c.password), c.stored);
    EXPECT_EQ(DecryptPassword(c.stored), c.password);
    // Lower-case hex digits decode the same as upper-case ones.
    EXPECT_EQ(DecryptPassword(c.stored.toLower()), c.password);
  }
}

TEST(PasswordProtection, RoundTrips) {
  const struct {
    QString password;
    // Each 8-byte block gives 16 digits. "Pässwörd€" is 13 bytes, so 2 blocks and 32 digits; the
    // nine three-byte characters make 27 bytes, so 4 blocks and 64 digits; 200 bytes make 25
    // blocks and 400 digits.
    int storedLength;
  } cases[] = {
      {"a", 16},
      {"1234567", 16},
      {"123456789", 32},
      {QStringLiteral("Pässwörd€"), 32}, // 13 bytes of UTF-8
      {QStringLiteral("日本語のパスワード"), 64},
      {QString(200, QLatin1Char('x')), 400},
      {QString::fromLatin1("in\0side", 7), 16},
      {"  blanks kept  ", 32},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.password.toStdString());
    const QString stored = EncryptPassword(c.password);
    EXPECT_EQ(stored.size(), c.storedLength);
    // Encoding always writes upper-case digits.
    EXPECT_EQ(stored, stored.toUpper());
    // The zero byte inside "in\0side" survives, because only trailing zero bytes are dropped on
    // decoding.
    EXPECT_EQ(DecryptPassword(stored), c.password);
  }
}

TEST(PasswordProtection, MalformedStoredTexts) {
  // A last odd digit is ignored.
  EXPECT_EQ(DecryptPassword("24A739CD4F46CD56A"), "secret");
  // A lone digit gives no whole byte, so it decodes to an empty password without an error.
  EXPECT_EQ(DecryptPassword("7"), "");
  const QString notHex[] = {"2471B8D1E4BB906G", "2471 8D1E4BB9066", "zz", "-1", "0x12345678901234"};
  for (const QString &stored : notHex) {
    SCOPED_TRACE(stored.toStdString());
    // Any character outside 0-9 and A-F, including a space, a sign or an "x", raises the same
    // message.
    EXPECT_EQ(Message([&] { DecryptPassword(stored); }), "Error: not a Hex String");
  }
  // Truncated by a block: what is left still decrypts, nothing crashes.
  EXPECT_NO_THROW(DecryptPassword("2471B8D1E4BB"));
}

TEST(PasswordProtection, PasswordEndingInZeroByteIsRefused) {
  const QString password = QString::fromLatin1("abc\0", 4);
  // The trailing zero would be lost on decoding, so encoding refuses it.
  EXPECT_EQ(Message([&] { EncryptPassword(password); }), "Error: the last char is NULL char.");
}
