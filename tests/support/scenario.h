// The fixture of scenario tests: each test runs in a fresh temporary working
// directory (with DISKY/ unless the test removes it), which is removed after.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "support/files.h"
#include "support/screen_picture.h"
#include "support/scripted_console.h"

class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the program on `console` until it ends or waits for a missing key.
  ScenarioResult Run() { return RunScenario(console); }
  // Runs it and expects it to end; a run that waits for a key fails the test.
  ProgramExit RunToEnd();
  // Runs it and expects it to be waiting for a key when the script runs out.
  void RunToIdle();
  // The same, on another console.
  static ProgramExit RunToEnd(ScriptedConsole& other);
  static void RunToIdle(ScriptedConsole& other);

  const CellScreen& Screen() const { return TheScreen; }

  // Rows 2 to 25 show the main screen: the shade and the hint bar of the main menu.
  static ::testing::AssertionResult MainScreenIsBack();

  std::string directory;  // the temporary working directory
  ScriptedConsole console;

 private:
  std::unique_ptr<TemporaryWorkingDirectory> work_;
};
