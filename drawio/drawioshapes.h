#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// A draw.io cell style: "key=value;" pairs and bare names ("ellipse;whiteSpace=wrap;").
struct DrawioStyle {
    QHash<QString, QString> values;
    QSet<QString> names;

    QString value(const QString& key, const QString& fallback = {}) const
    {
        return values.value(key, fallback);
    }
    bool isOn(const QString& key) const { return values.value(key) == QLatin1String("1"); }
};

DrawioStyle parseDrawioStyle(const QString& style);

// The draw.io shape name our writer uses for a shape key; empty when draw.io has no close
// match and the node goes out as a plain rectangle.
QString dioShape(const QString& key);

// What the writer adds to a vertex's style so that a key draw.io's shape name does not tell
// apart ("circle" goes out as an ellipse) comes back as itself: "lumoraShape=<key>;", or
// nothing when the name is enough. draw.io keeps style entries it does not know.
QString shapeKeyStyle(const QString& key);

// The shape key for a vertex of this style: the inverse of dioShape, then the common
// draw.io shape and stencil names; "rect" for everything else.
QString shapeKeyForDrawioStyle(const DrawioStyle& style);
