// The one web host of the program's pages and services, and its override.

#include "app/WebHost.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

TEST(WebHostTest, BuiltInHttpsUnlessTheEnvironmentSaysOtherwise) {
  // The old value is restored at the end, so later tests see the environment as it was.
  const QByteArray old = qgetenv("PGQUENBY_WEB_HOST");
  const struct {
    const char *env; // nullptr: unset
    const char *url;
  } cases[] = {
      {nullptr, "https://www.pgquenby.com/report_exception.php"},
      {"", "https://www.pgquenby.com/report_exception.php"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/report_exception.php"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/report_exception.php"},
      {"updates.example.org", "https://updates.example.org/report_exception.php"},
  };
  for (const auto &c : cases) {
    if (c.env)
      qputenv("PGQUENBY_WEB_HOST", c.env);
    else
      qunsetenv("PGQUENBY_WEB_HOST");
    EXPECT_EQ(WebHostUrl("/report_exception.php").toString(), c.url) << (c.env ? c.env : "unset");
  }
  qputenv("PGQUENBY_WEB_HOST", old);
}
