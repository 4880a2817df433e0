/*
 * DES block encryption over 64-bit integers. The key schedule derives sixteen 48-bit round keys,
 * and each block passes through the initial permutation, sixteen Feistel rounds and the final
 * permutation. The text and hex routines pad, split and convert around that core. Decryption runs
 * the same rounds with the round keys in reverse order, and no state survives between calls.
 */
#include "app/Des.h"

#include "platform/core/Exception.h"

#include <array>
#include <cstdint>

namespace {

// The tables of the standard, bit positions counted from 1 at the most
// significant bit of the input.
constexpr std::uint8_t InitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

// The inverse of InitialPermutation, so that the two cancel around the rounds.
constexpr std::uint8_t FinalPermutation[64] = {
    40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
    62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
    51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};

// Widens the 32-bit half to 48 bits by repeating the edge bits of each group of four, so each
// six-bit S-box input shares two bits with its neighbours.
constexpr std::uint8_t Expansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr std::uint8_t RoundPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                               26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                               3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// Leaves out every eighth key bit (8, 16, …, 64) and orders the other 56 as the halves C and D.
constexpr std::uint8_t PermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Picks 48 of the 56 rotated bits as one round key.
constexpr std::uint8_t PermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotations per round; they add up to 28, so after round 16 both halves are back where they
// began.
constexpr std::uint8_t KeyRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Row r, column c of box s is SBoxes[s][r * 16 + c].
constexpr std::uint8_t SBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

using TRoundKeys = std::array<std::uint64_t, 16>;

// Fills the output from its top bit down: entry p takes the input's bit p counted from 1 at the
// top, that is the bit at shift inputBits - p. With 64 input bits, 58 takes the bit at shift 6.
// The result holds N bits at its low end.
template <std::size_t N>
std::uint64_t Permute(std::uint64_t input, int inputBits, const std::uint8_t (&table)[N]) {
  std::uint64_t output = 0;
  for (std::uint8_t position : table)
    output = (output << 1) | ((input >> (inputBits - position)) & 1);
  return output;
}

// Rotates left within 28 bits. The count is 1 or 2, so the right shift stays below 28, and the
// mask drops what was pushed past bit 27: 0x8000000 rotated by 1 gives 1.
std::uint32_t Rotate28(std::uint32_t half, int count) {
  return ((half << count) | (half >> (28 - count))) & 0x0FFFFFFF;
}

// The key is zero-padded or cut to 8 bytes; each call derives its own round
// keys, so calls never share state.
TRoundKeys ScheduleKeys(const QByteArray &key) {
  // Big-endian: key byte 0 lands in the top eight bits.
  std::uint64_t k = 0;
  for (int i = 0; i < 8; ++i)
    k = (k << 8) | (i < key.size() ? static_cast<std::uint8_t>(key.at(i)) : 0);
  const std::uint64_t cd = Permute(k, 64, PermutedChoice1);
  auto c = static_cast<std::uint32_t>(cd >> 28);
  auto d = static_cast<std::uint32_t>(cd & 0x0FFFFFFF);
  TRoundKeys keys{};
  // Rotations accumulate, so round key n comes from halves rotated by the sum of the first n + 1
  // counts.
  for (int round = 0; round < 16; ++round) {
    c = Rotate28(c, KeyRotations[round]);
    d = Rotate28(d, KeyRotations[round]);
    keys[round] = Permute((std::uint64_t(c) << 28) | d, 56, PermutedChoice2);
  }
  return keys;
}

std::uint32_t RoundFunction(std::uint32_t right, std::uint64_t roundKey) {
  const std::uint64_t mixed = Permute(right, 32, Expansion) ^ roundKey;
  std::uint32_t substituted = 0;
  for (int box = 0; box < 8; ++box) {
    // Box 0 takes bits 47 to 42 of the 48-bit value, box 7 bits 5 to 0.
    const auto six = static_cast<unsigned>((mixed >> (42 - 6 * box)) & 0x3F);
    // The row is the outer two bits of the six, the column the inner four: 0b100101 gives row 3
    // and column 2.
    const unsigned row = ((six >> 4) & 2) | (six & 1);
    const unsigned column = (six >> 1) & 0xF;
    // Four bits per box fill the 32 bits, box 0 in the top nibble.
    substituted = (substituted << 4) | SBoxes[box][row * 16 + column];
  }
  return static_cast<std::uint32_t>(Permute(substituted, 32, RoundPermutation));
}

std::uint64_t CryptBlock(std::uint64_t block, const TRoundKeys &keys, bool decrypt) {
  const std::uint64_t permuted = Permute(block, 64, InitialPermutation);
  auto left = static_cast<std::uint32_t>(permuted >> 32);
  auto right = static_cast<std::uint32_t>(permuted);
  for (int round = 0; round < 16; ++round) {
    // Running the keys backwards is all that decryption changes, as each Feistel round is undone
    // by the same round in reverse order.
    const std::uint32_t next = left ^ RoundFunction(right, keys[decrypt ? 15 - round : round]);
    left = right;
    right = next;
  }
  // The halves go in swapped, undoing the exchange of the last round before the final permutation.
  return Permute((std::uint64_t(right) << 32) | left, 64, FinalPermutation);
}

QByteArray CryptBlocks(const QByteArray &input, const QByteArray &key, bool decrypt) {
  const TRoundKeys keys = ScheduleKeys(key);
  QByteArray output;
  output.reserve(input.size());
  // Only whole blocks are processed: 20 input bytes give 16 output bytes, and the last 4 are
  // dropped.
  for (qsizetype start = 0; start + 8 <= input.size(); start += 8) {
    std::uint64_t block = 0;
    for (int i = 0; i < 8; ++i)
      block = (block << 8) | static_cast<std::uint8_t>(input.at(start + i));
    block = CryptBlock(block, keys, decrypt);
    // The bytes go back out in the order they were read, the top eight bits first.
    for (int shift = 56; shift >= 0; shift -= 8)
      output.append(static_cast<char>((block >> shift) & 0xFF));
  }
  return output;
}

int HexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9')
    return u - u'0';
  if (u >= u'A' && u <= u'F')
    return u - u'A' + 10;
  if (u >= u'a' && u <= u'f')
    return u - u'a' + 10;
  // Any other character aborts DesDecryptHex at that digit.
  throw EQuenbyError(QStringLiteral("Error: not a Hex String"));
}

} // namespace

QByteArray DesEncryptText(const QByteArray &clear, const QByteArray &key) {
  // Padding is zero bytes and decryption strips every trailing zero, so "ab" followed by a zero
  // byte would come back as "ab".
  if (clear.endsWith('\0'))
    throw EQuenbyError(QStringLiteral("Error: the last char is NULL char."));
  QByteArray padded = clear;
  // A 10-byte text gets 6 zero bytes to reach 16. A multiple of 8 gets none, and an empty text
  // gives an empty result.
  if (padded.size() % 8 != 0)
    padded.append(8 - padded.size() % 8, '\0');
  return CryptBlocks(padded, key, false);
}

QByteArray DesDecryptText(const QByteArray &cipher, const QByteArray &key) {
  QByteArray clear = CryptBlocks(cipher, key, true);
  // Strips every trailing zero, whether from padding or not.
  while (clear.endsWith('\0'))
    clear.chop(1);
  return clear;
}

QString DesEncryptHex(const QString &clear, const QString &key) {
  // toHex writes two digits per byte, so one block becomes 16 characters.
  return QString::fromLatin1(DesEncryptText(clear.toUtf8(), key.toUtf8()).toHex().toUpper());
}

QString DesDecryptHex(const QString &hex, const QString &key) {
  QByteArray bytes;
  bytes.reserve(hex.size() / 2);
  // Steps by two characters; i + 1 < size keeps a last odd digit from being read.
  for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
    bytes.append(static_cast<char>(HexDigitValue(hex.at(i)) * 16 + HexDigitValue(hex.at(i + 1))));
  return QString::fromUtf8(DesDecryptText(bytes, key.toUtf8()));
}
