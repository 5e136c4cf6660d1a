/*
 * Keeps the one shared State, rebuilt in place between runs.
 */
#include "shell/program_state.h"

#include <memory>

ProgramState State;

void ResetProgramState() {
  std::destroy_at(&State);
  std::construct_at(&State);
}
