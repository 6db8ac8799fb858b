#pragma once

#include "sheetresolver.h"

#include <QString>

// The catalogue key a Visio master's name stands for ("Decision" -> "diamond"); empty
// when the name names none.
QString shapeKeyForMasterName(const QString& masterName);

// The catalogue key whose outline the geometry resembles most (ellipse, circle, diamond,
// rounded box, triangle, hexagon, ...); "rect" when nothing closer fits.
QString shapeKeyForGeometry(const QList<MergedGeometry>& geometry, double width, double height);
