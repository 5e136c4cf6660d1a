#include "shell/shell.h"

#include <ctime>

#include "base/pending_error.h"
#include "console/console.h"
#include "files/file_calls.h"
#include "journal/recovery.h"
#include "records/record_layout.h"
#include "records/rewrite.h"
#include "records/text_stream.h"
#include "shell/dialogs.h"
#include "shell/palette.h"
#include "shell/program_state.h"
#include "shell/runtime_error.h"

// ---------------------------------------------------------------------------
// Start-up and the main loop
// ---------------------------------------------------------------------------

void ConnectConsoleStreams() { ConnectConsoleStreams(ConsolePort{&ReadLine, &PutText}); }

ProgramExit RunProgram(ConsoleDevice& device, FunctionKeyTable keys) {
  TheScreen = CellScreen();
  ResetProgramState();
  ConsoleInput.Reset();
  TakeError();
  TakeExitNotes();
  TakeErrorNotes();
  try {
    ConnectConsole(device);
    ConnectConsoleStreams();
    ClearWindow();
    SetCursorShape(false);
    RecoverAtStart();
    MainScreen();
    MainLoop(keys);
  } catch (ProgramExit& end) {
    AbandonRecordRewrite();  // a rewrite cut short leaves no TempFile and no lock
    State.recordFile.Reset();
    TakeError();
    end.output += TakeExitNotes();
    end.said += TakeErrorNotes();  // after the words of the failure itself
    end.said += SharedRecordsWarning();  // said at the start too, and gone with the screens
    return end;
  }
}

std::string SharedRecordsWarning() {
  const std::string warning = SharedFileSystemWarning(FileSystemKindAt(RecordsDirectory));
  return warning.empty() ? warning : "tvkplaty: warning: " + warning + ".\n";
}

void RecoverAtStart() {
  RecoveryReport report;
  if (JournalError e = RecoverInterrupted(std::time(nullptr), report)) {
    AddErrorNote(RecoveryFailureAdvice(e));
    StopOn(e);
  }
  AddExitNote(RecoveryMessage(report));
}

void MainLoop(FunctionKeyTable keys) {
  for (;;) {
    ClearStepNote();  // a step made before is over once the main screen is back
    ClockDisplay();
    if (!KeyWaiting()) {
      // Nothing to do until a key comes or the clock's second turns.
      IdleUntilKeyOrTick();
      continue;
    }
    uint8_t c = GetKey();
    State.lastKey = c;
    if (c != Key::Extended) continue;  // a plain key is dropped
    uint8_t scan = GetKey();
    State.lastKey = scan;
    if (scan == Scan::F10) {
      QuitDialog();
      continue;
    }
    // Every other extended key than those of the table is dropped.
    for (const FunctionKey& key : keys)
      if (key.scan == scan) {
        key.run();
        break;
      }
  }
}

// ---------------------------------------------------------------------------
// The main screen: title bar, shaded work area, hint bar
// ---------------------------------------------------------------------------

void MainScreen() {
  TitleBar();
  SetBackColor(Palette::ShadeBack);
  SetTextColor(Palette::ShadeText);
  // Column by column, each from top to bottom; the last cell wraps the cursor
  // to row 25 and nothing scrolls.
  for (int column = 1; column <= 80; ++column)
    for (int row = 2; row <= 24; ++row) {
      MoveCursor(column, row);
      PutChar(ShadeChar);
    }
  HintBar(Hint::MainMenu);
}

void QuitDialog() {
  FrameBox(30, 10, 50, 15);
  SetTextColor(Palette::BoxText);
  MoveCursor(34, 11);
  PutText("Vazne konec ?");
  HintBar(Hint::YesNo);
  YesNoChooser(13, Key::NoKey);
  if (State.answer) {
    SetTextColor(Palette::EndText);
    SetBackColor(Palette::EndBack);
    SetCursorShape(true);
    ClearWindow();
    EndProgram(0);
  }
  MainScreen();
}
