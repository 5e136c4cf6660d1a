// The pieces every dialog is drawn from.
#pragma once

#include <cstdint>
#include <string_view>

// A box filled light grey with a white double-line border. Leaves the colours
// white on light grey and the cursor right of the bottom-left corner.
void FrameBox(int left, int top, int right, int bottom);
// " label " on green, white when selected, else black.
void Button(std::string_view label, bool selected, int column, int row);
// The "Ano"/"Ne" question on the given row; TAB switches, ENTER ends. Sets
// State.answer. startKey stands for the key read last before it: ENTER ends the
// question at once unless a key is waiting, any other key (NoKey) waits.
void YesNoChooser(int row, uint8_t startKey);
// The red message in the box (25, 10, 55, 12) with hint 5; returns after any key.
void ErrorBox(std::string_view message);
// Redraws the clock until a key is waiting, then reads it into State.lastKey.
uint8_t WaitKeyWithClock();
