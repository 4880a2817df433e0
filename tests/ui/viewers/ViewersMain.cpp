#include "platform/widgets/WidgetTestMain.h"

// Hands the arguments to RunWidgetTests and returns its result as the exit code.
int main(int argc, char **argv) {
  return RunWidgetTests(argc, argv);
}
