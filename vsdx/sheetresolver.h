#pragma once

#include "shapesheet.h"
#include "vsdxtheme.h"

#include <QColor>
#include <QList>

struct VsdxMaster {
    QString name; // universal name, e.g. "Decision"
    std::vector<Sheet> shapes;
    QHash<int, const Sheet*> byId; // every shape of the master, sub-shapes included
};

// What shapes inherit from outside themselves: style sheets, colour table, theme, masters.
struct VsdxDocument {
    QHash<int, Sheet> styles;
    int defaultLineStyle = 0;
    int defaultFillStyle = 0;
    int defaultTextStyle = 0;
    QHash<int, QColor> colours; // document colour table entries by index
    VsdxTheme theme;
    QHash<int, VsdxMaster> masters;
};

// A shape of a page seen together with the master shape it inherits from.
struct ShapeView {
    const Sheet* local = nullptr;
    const Sheet* master = nullptr;
    const VsdxMaster* masterDoc = nullptr; // passed on to sub-shapes (MasterShape)
};

// One Geometry section after merging a shape's rows over its master's.
struct MergedGeometry {
    bool noFill = false;
    bool noLine = false;
    bool noShow = false;
    QList<SheetRow> rows; // in IX order
};

// Finds the value a shape really has for a cell: its own, else its master shape's,
// else its style sheets', walking each style's parents (cycles stop the walk).
class SheetResolver {
public:
    SheetResolver(const VsdxDocument& doc, int pageVariation);

    ShapeView view(const Sheet& shape, const VsdxMaster* enclosingMaster) const;
    // Null when no sheet has the cell.
    QString cell(const ShapeView& v, const QString& name) const;
    QString rowCell(
        const ShapeView& v, const QString& section, const QString& row, const QString& name) const;
    // False when absent or not a finite number.
    bool number(const ShapeView& v, const QString& name, double* out) const;
    double number(const ShapeView& v, const QString& name, double fallback) const;
    // A colour cell, with Themed values taken from the theme through quickStyleCell;
    // invalid when nothing names a colour.
    QColor colour(const ShapeView& v, const QString& name, const QString& quickStyleCell) const;
    QColor textColour(const ShapeView& v) const;
    bool hasText(const ShapeView& v) const;
    QString text(const ShapeView& v) const;
    QList<MergedGeometry> geometry(const ShapeView& v) const;

private:
    enum class StyleKind { None, Line, Fill, Text };
    static StyleKind kindOf(const QString& name);
    QString styleCell(const ShapeView& v, StyleKind kind, const QString& section, const QString& row,
        const QString& name) const;
    QColor themed(const ShapeView& v, const QString& quickStyleCell) const;
    QColor colourValue(const QString& v) const;

    const VsdxDocument& m_doc;
    int m_pageVariation = 0;
};

// The value of a cell in a row of a sheet's section; null when any of them is missing
// or deleted.
QString sectionCell(const Sheet& sheet, const QString& section, const QString& row, const QString& name);
