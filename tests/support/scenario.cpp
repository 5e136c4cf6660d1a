/*
 * Ties the life of the temporary directory to the test and turns the outcome of a run into a test
 * failure that shows the screen.
 */
#include "support/scenario.h"

#include <memory>
#include <string>
#include <vector>

void ScenarioTest::SetUp() {
  // Call TearDown before a second SetUp: the new directory is made before the old one is
  // destroyed, and destroying the old one would move the process out of the new one.
  work_ = std::make_unique<TemporaryWorkingDirectory>();
  directory = work_->Path();
}

void ScenarioTest::TearDown() { work_.reset(); }

::testing::AssertionResult ScenarioTest::MainScreenIsBack() {
  std::vector<std::string> rows = Repeated("▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒", 23);
  rows.push_back("F2 Novy Zaznam   F3 Prohledni Zaznam   F4 Pridej do Zaznamu   F10 Konec         ");
  return Shows(TheScreen, Layer::Text, Area::Rows(2, 25), rows);
}

ProgramExit ScenarioTest::RunToEnd() { return RunToEnd(console); }

void ScenarioTest::RunToIdle() { RunToIdle(console); }

ProgramExit ScenarioTest::RunToEnd(ScriptedConsole& other) {
  ScenarioResult r = RunScenario(other);
  // EXPECT rather than ASSERT, because the function must still return a value.
  EXPECT_TRUE(r.ended) << "the program waits for a key the script does not have; screen:\n"
                       << PictureText(TheScreen, Layer::Text, Area::Whole());
  return r.exit;
}

void ScenarioTest::RunToIdle(ScriptedConsole& other) {
  ScenarioResult r = RunScenario(other);
  EXPECT_TRUE(r.waitingForKey) << "the program ended with code " << r.exit.code << " and output "
                               << r.exit.output << "; screen:\n"
                               << PictureText(TheScreen, Layer::Text, Area::Whole());
}

