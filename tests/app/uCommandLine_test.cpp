// labels: unit
#include "uCommandLine.h"

#include <gtest/gtest.h>

using namespace tarvo;

TEST(CommandLine, InitDbSwitchRule)
{
  struct Case { QStringList args; bool expected; };
  // The switch matches with one or two dashes or a slash, in any case. A bare name, an attached
  // value, a different spelling or three dashes do not match.
  const Case cases[] = {
      {{}, false},
      {{QStringLiteral("-init-db")}, true},
      {{QStringLiteral("--INIT-db")}, true},
      {{QStringLiteral("other"), QStringLiteral("/Init-DB")}, true},
      {{QStringLiteral("init-db")}, false},
      {{QStringLiteral("-init-db=1")}, false},
      {{QStringLiteral("-initdb")}, false},
      {{QStringLiteral("---init-db")}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(HasCommandLineSwitch(QStringLiteral("init-db"), c.args), c.expected) << c.args.join(' ').toStdString();
}
