#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <vector>

class XmlPart;

struct SheetRow {
    QString type; // T: MoveTo, LineTo, ... (Geometry rows)
    bool deleted = false;
    QHash<QString, QString> cells; // cell name -> V
};

struct SheetSection {
    bool deleted = false;
    QHash<QString, QString> cells; // section-level cells (NoFill, NoShow, ...)
    QMap<QString, SheetRow> rows; // by IX, or by N for named rows
};

// A ShapeSheet as the file holds it: a shape, a style sheet or a page sheet. Values
// are the cached results (V); formulas are not evaluated.
struct Sheet {
    int id = -1;
    QString type; // Shape, Group, Guide, Foreign
    int masterId = -1; // Master attribute: an instance of that master
    int masterShapeId = -1; // MasterShape attribute: a sub-shape of the enclosing instance's master
    int lineStyle = -1;
    int fillStyle = -1;
    int textStyle = -1;
    QString nameU;
    QString name;
    QHash<QString, QString> cells;
    QHash<QString, QString> formulas; // only where the value alone is not enough (triggers)
    QHash<QString, SheetSection> sections; // by N, Geometry sections as "Geometry.<IX>"
    bool hasText = false;
    QString text;
    std::vector<Sheet> children;
};

// Bounds on what one part may hold; a file over them is answered as broken.
struct SheetLimits {
    static constexpr int kMaxShapes = 20000;
    static constexpr int kMaxGroupDepth = 50;
    static constexpr int kMaxCells = 2000000; // about a hundred per shape
    int shapes = 0;
    int cells = 0;
    QString error;
};

// Reads the element the part is positioned on (Shape, StyleSheet, PageSheet) into sheet,
// sub-shapes included. False when a limit was hit (limits.error says which) or the XML
// broke (the part's error says why).
bool readSheet(XmlPart& xml, Sheet& sheet, SheetLimits& limits, int groupDepth = 0);
// Reads the Shape children of a Shapes element.
bool readShapes(XmlPart& xml, std::vector<Sheet>& shapes, SheetLimits& limits, int groupDepth);
// Text as the user reads it: line breaks normalised, the trailing one Visio adds removed.
QString normalisedText(QString text);
