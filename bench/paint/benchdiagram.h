#pragma once

#include <QJsonObject>

// A diagram of n nodes laid out in a grid that fills the 1600 x 1200 sheet, shape keys
// cycling through the palette, every other node labelled, fractional positions and
// sizes, and n connectors between neighbours (every tenth one labelled).
QJsonObject benchDiagram(int n);
