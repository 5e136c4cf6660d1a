#include "shell/program_state.h"

uint8_t LastKey = 0;
bool Answer = false;
ClockFields Clock{};
TextStream RecordFile;
std::string LineBuffer;
Real6 CurrentValue{};

void ResetProgramState() {
  LastKey = 0;
  Answer = false;
  Clock = ClockFields{};
  RecordFile.Reset();
  LineBuffer.clear();
  CurrentValue = Real6{};
}
