// What main() settles first: the arguments as the run sees them, with the
// secrets overwritten in the process's own argument memory.

#include "app/StartUp.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(StartUpTest, SecretValuesAreOverwrittenAndTakenUnchanged) {
  // "PASSWORD" matches without regard to case, "xpassword" does not match because the whole name
  // must be equal, and "password" without "=" is left alone.
  std::vector<std::string> storage = {"PGQuenby",
                                      "PASSWORD=a=b c",
                                      "postgres_password=Other",
                                      "password=",
                                      "username=me",
                                      "password",
                                      "xpassword=no",
                                      "-l"};
  std::vector<char *> argv;
  for (std::string &s : storage)
    argv.push_back(s.data());
  const QStringList taken =
      TakeArguments(static_cast<int>(argv.size()), argv.data(), {"password", "postgres_password"});
  EXPECT_EQ(taken, QStringList({"PGQuenby", "PASSWORD=a=b c", "postgres_password=Other",
                                "password=", "username=me", "password", "xpassword=no", "-l"}));
  const std::vector<std::string> left = {"PGQuenby",
                                         "PASSWORD=xxxxx",
                                         "postgres_password=xxxxx",
                                         "password=",
                                         "username=me",
                                         "password",
                                         "xpassword=no",
                                         "-l"};
  for (size_t i = 0; i < left.size(); ++i)
    EXPECT_EQ(std::string(argv[i]), left[i]) << i;
}
