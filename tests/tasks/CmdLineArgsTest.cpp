// The command line's argument handling without a server: names, values and
// trimming, the test for database arguments, and which files are task files.

#include "platform/core/Text.h"
#include "tasks/LobCmdLineProcessor.h"
#include "tasks/QuenbySessionObjectFactory.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace testenv;

namespace {

// The processor with its arguments parsed, as Process leaves them before
// the work starts.
class TParsedProcessor : public TLobCmdLineProcessor {
public:
  // The base constructor only stores the arguments; calling ParseParams here fills Params,
  // ParamValue and HasDBParams without running Process, so no server or task is needed.
  explicit TParsedProcessor(const QStringList &arguments) : TLobCmdLineProcessor(arguments) {
    ParseParams();
  }
};

} // namespace

TEST(CmdLineArgsTest, ValuesAreFoundByNameInAnyCaseAndTrimmed) {
  // Eight arguments: a name in upper case with blanks and a tab around its value, an empty value,
  // a switch and its value without "=", a value holding "=", a repeated name, and an argument with
  // no name.
  const TParsedProcessor p({"TASK=  /tmp/a b.elt \t", "Sql=x.sql", "logFile=", "-l", "en",
                            "password=a=b=", "task=second.elt", "=orphan"});
  const struct {
    const char *name;
    const char *value;
  } cases[] = {
      {"task", "/tmp/a b.elt"},                                        // the first of two wins
      {"SQL", "x.sql"},         {"logfile", ""}, {"password", "a=b="}, // split at the first "="
      {"missing", ""},          {"-l", ""}, // no "=": the argument has no name
  };
  // Lookups ignore case ("SQL" finds "Sql", "logfile" finds "logFile"), and an unknown name gives
  // an empty string rather than failing.
  for (const auto &c : cases)
    EXPECT_EQ(p.ParamValue(c.name), QString(c.value)) << c.name;
  // "-l", "en" and "=orphan" count as arguments too, so the size is 8 even though only six of them
  // have a name.
  EXPECT_EQ(p.Params().size(), 8) << "every argument is kept, with or without a name";
  // The arguments keep the order given: index 3 is the switch "-l", just after the three
  // name=value arguments.
  EXPECT_EQ(p.Params().at(3), QString("-l"));
}

TEST(CmdLineArgsTest, NameAndTextSplitAtTheFirstEqualsSign) {
  const struct {
    const char *argument;
    const char *name;
    const char *text;
  } cases[] = {
      {"a=b", "a", "b"},     {"a==b", "a", "=b"}, {"=b", "", "b"},
      {"no-equals", "", ""}, {"a=", "a", ""},     {"", "", ""},
  };
  // ParamName and ParamText are static, so they are checked here on raw strings without a
  // processor.
  for (const auto &c : cases) {
    EXPECT_EQ(TCmdLineProcessor::ParamName(c.argument), QString(c.name)) << c.argument;
    EXPECT_EQ(TCmdLineProcessor::ParamText(c.argument), QString(c.text)) << c.argument;
  }
}

// Only characters up to the space are removed, so the no-break space U+00A0 survives and non-ASCII
// letters are untouched.
TEST(CmdLineArgsTest, TrimRemovesBlanksAndControlCharactersOnly) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {"  x  ", "x"},
      {"\t\r\nx y\x01\x1f", "x y"},
      {QString::fromUtf8("\u00a0x\u00a0"), QString::fromUtf8("\u00a0x\u00a0")},
      {" \t ", ""},
      {QString::fromUtf8("ünï"), QString::fromUtf8("ünï")},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TrimControls(c.in), c.out) << c.in.toStdString();
}

TEST(CmdLineArgsTest, DatabaseArgumentsAreThoseNamingADatabaseOrServer) {
  const struct {
    QStringList args;
    bool expected;
  } cases[] = {
      {{"postgres_username=u", "password=p", "port=5432"}, false},
      {{"server=h"}, true},
      {{"POSTGRES_SERVER=h"}, true},
      {{"database=d"}, true},
      {{"postgres_database=d"}, true},
      {{"MyDatabaseName=x"}, true},                        // any name holding the word
      {{"sql=database.sql", "logfile=server.log"}, false}, // only names count
      {{"database"}, false},                               // no "=": no name
      {{"task=x.elt"}, false},
  };
  // Each case builds a fresh parsed processor, so arguments from one case never reach another.
  for (const auto &c : cases)
    EXPECT_EQ(TParsedProcessor(c.args).HasDBParams(), c.expected) << c.args.join(' ').toStdString();
}

TEST(CmdLineArgsTest, OnlyLowerCaseEltAndIltAreTaskFiles) {
  const TQuenbySessionObjectFactory factory;
  const struct {
    const char *file;
    const char *ext;
    bool handled;
  } cases[] = {
      {"job.elt", ".elt", true},
      {"/data/jobs/job.ilt", ".ilt", true},
      {"job.ELT", ".ELT", false},
      {"job.Ilt", ".Ilt", false},
      {"job.txt", ".txt", false},
      {"job", "", false},
      {"job.elt.bak", ".bak", false},
      {"dir.elt/job", "", false}, // a dot in a folder is no extension
      {".elt", ".elt", true},
      {"job.", ".", false},
  };
  for (const auto &c : cases) {
    // The extension is taken from the last dot of the file name itself and keeps the dot:
    // "job.elt.bak" gives ".bak", "job." gives ".", and a dot in a folder name gives "".
    EXPECT_EQ(TQuenbySessionObjectFactory::FileExtension(c.file), QString(c.ext)) << c.file;
    // CanHandle compares case-sensitively, so ".ELT" and ".Ilt" are refused even though their
    // extension is found.
    EXPECT_EQ(factory.CanHandle(c.file), c.handled) << c.file;
  }
}

TEST(CmdLineArgsTest, NoArgumentsMeansNothingToDo) {
  TLobCmdLineProcessor processor{QStringList()};
  // With nothing to parse there is nothing to run, and Process reports ExitFailed rather than
  // success.
  EXPECT_EQ(processor.Process(), ExitFailed);
  EXPECT_TRUE(processor.Params().isEmpty());
}
