#pragma once

// The cost of structural edits on a large shown diagram: the edit with everything the
// canvas does to follow it (the scene index and the tiles), one line per kind of edit.
void indexEditFigures(int n);
