// ReadLine's editing keys, on the console connected to a scripted device.
#include <gtest/gtest.h>

#include "base/pending_error.h"
#include "console/console.h"
#include "support/scripted_console.h"

namespace {

struct ReadLineCase {
  const char* name;
  std::vector<int> keys;  // a negative number -n is the extended key with scan n
  std::string line;
};

class ReadLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The screen and the pending error are global, so both are reset here; an error left by an
    // earlier test would make ReadLine return an empty line.
    TheScreen = CellScreen();
    TakeError();
    ConnectConsole(console);
  }
  // High bytes such as 0xFF stay positive as int, so they are sent as plain keys; -0x3B goes out
  // as the extended key with scan 0x3B.
  void Feed(const std::vector<int>& keys) {
    for (int k : keys) {
      if (k < 0)
        console.Extended(static_cast<uint8_t>(-k));
      else
        console.Key(static_cast<uint8_t>(k));
    }
  }
  ScriptedConsole console;
};

TEST_F(ReadLineTest, EditingKeys) {
  const ReadLineCase cases[] = {
      {"plain", {'a', 'b', 'c', 13}, "abc"},
      {"backspace", {'a', 'b', 8, 'c', 13}, "ac"},
      {"ctrl-s", {'a', 'b', 19, 13}, "a"},
      {"backspace on empty", {8, 'x', 13}, "x"},
      {"esc removes all", {'a', 'b', 27, 'c', 13}, "c"},
      {"ctrl-a removes all", {'a', 'b', 1, 13}, ""},
      {"ctrl-z and control keys ignored", {'a', 26, 2, 9, 'b', 13}, "ab"},
      {"extended keys ignored", {'a', -0x3B, -0x48, 'b', 13}, "ab"},
      {"high bytes kept", {0x82, 0xFF, 13}, "\x82\xFF"},
  };
  // The cases share one console and one previous line: each must end with 13, or its leftover keys
  // would run into the next case.
  for (const ReadLineCase& c : cases) {
    Feed(c.keys);
    EXPECT_EQ(ReadLine(), c.line) << c.name;
  }
}

TEST_F(ReadLineTest, AtMost126Characters) {
  // Four more than fit: the last four are dropped, yet ENTER still ends the line.
  Feed(std::vector<int>(130, 'x'));
  console.Enter();
  EXPECT_EQ(ReadLine(), std::string(126, 'x'));
}

TEST_F(ReadLineTest, CtrlDAndCtrlFCopyFromThePreviousLine) {
  console.Line("hello world");
  EXPECT_EQ(ReadLine(), "hello world");
  // Typing J moves past the h, so the two copies give the second and third characters, e and l.
  Feed({'J', 4, 4, 13});  // one character each, from the same position
  EXPECT_EQ(ReadLine(), "Jel");
  Feed({'x', 'y', 6, 13});  // all the rest of the previous line ("Jel")
  EXPECT_EQ(ReadLine(), "xyl");
  Feed({'a', 'b', 'c', 'd', 4, 6, 13});  // nothing left to copy
  EXPECT_EQ(ReadLine(), "abcd");
}

TEST_F(ReadLineTest, EchoAndLineEnd) {
  SetWindow(10, 5, 30, 6);
  // Window column 1 is screen column 10, so a stands at 10, the backspace clears b at 11 and c
  // takes its place.
  console.Type("ab").Key(8).Type("c").Enter();
  EXPECT_EQ(ReadLine(), "ac");
  EXPECT_EQ(CellsText(TheScreen, 5, 10, 12), "ac ");
  EXPECT_EQ(CursorRow(), 2) << "ENTER echoes CR LF";
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(ReadLineTest, APendingErrorTakesNoLineAndWritesNothing) {
  SetPendingError(106);
  console.Line("abc");
  EXPECT_EQ(ReadLine(), "");
  PutText("zz");
  EXPECT_EQ(CellsText(TheScreen, 1, 1, 2), "  ");
  EXPECT_EQ(TakeError(), 106);
  EXPECT_EQ(ReadLine(), "abc") << "the line is still waiting";
}

TEST_F(ReadLineTest, ExtendedKeyGivesZeroThenItsScanCode) {
  console.F(2).Key('a');
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 0x3C);
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ReadLineTest, BreakDropsKeysWritesCaretCAndEnds) {
  console.Key('a').Break().Key('b').Key('c');
  EXPECT_EQ(GetKey(), 'a');
  // Puts the cursor at column 1 of row 3, so that the place of the written ^C is known.
  MoveCursor(1, 3);
  try {
    GetKey();
    FAIL() << "the break key must end the program";
  } catch (ProgramExit& end) {
    EXPECT_EQ(end.code, 255);
  }
  EXPECT_EQ(CellsText(TheScreen, 3, 1, 2), "^C");
  EXPECT_TRUE(console.ScriptDone()) << "the waiting keys are dropped";
}

}  // namespace
