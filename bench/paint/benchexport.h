#pragma once

// Vector exports of a diagram of n nodes and n connectors: the time from the command to
// the written file, and whether the SVG reads back as XML and in Qt's SVG renderer.
void exportFigures(int n);

// Searching the texts of a diagram of n nodes for a word half of them hold.
void findFigures(int n);
