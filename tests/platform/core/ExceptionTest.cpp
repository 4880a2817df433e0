/*
 * Checks that EQuenbyError returns a non-ASCII message through what() and keeps the SQL state
 * given.
 */
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

TEST(EQuenbyError, CarriesMessageAndSqlState) {
  try {
    throw EQuenbyError(QStringLiteral("Grüße"), "42P01");
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "Grüße");
    EXPECT_EQ(static_cast<const EQuenbyError &>(e).SqlState(), "42P01");
  }
}
