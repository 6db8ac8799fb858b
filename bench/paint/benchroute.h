#pragma once

// Orthogonal routing of every connector of an n-shape diagram from scratch: shapes of the
// palette's size spread over a grid, connectors to the next shape, diagonally across, and
// past a shape in the way.
void routeFigures(int n);
