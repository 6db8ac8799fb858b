#pragma once

// The cost of the first frame a user sees after each interaction, as a ratio to a floor
// measured in the same run (filling and blitting one 1280 x 800 image), so that figures
// from a busy machine stay comparable; and how long the exact picture takes to follow.

// Milliseconds of the floor: one 1280 x 800 ARGB32 image filled and drawn onto another.
double frameFloorMs();

// Every interaction at zoom 0.25, 1 and 4 on a diagram of n nodes and n connectors; prints
// one line each, the worst first frame and the peak memory.
void frameFigures(int n, double floorMs);
