/*
 * Times the SVG and PDF exporters and the text search, each on a benchmark diagram loaded into a
 * canvas. The export runs all write into one temporary file. After the SVG runs, that file still
 * holds the last SVG, which is checked with an XML stream reader and Qt's SVG renderer. The PDF
 * runs then overwrite it, and the printed PDF size is the last run's file size.
 */
#include "benchexport.h"

#include "benchdiagram.h"
#include "benchtools.h"
#include "diagramexport.h"
#include "diagramsearch.h"
#include "drawcanvas.h"

#include <QSvgRenderer>
#include <QTemporaryFile>
#include <QXmlStreamReader>

void exportFigures(int n)
{
    Diagram model;
    DrawCanvas canvas(model);
    const QJsonObject diagram = benchDiagram(n);
    model.load(diagram.value("nodes").toArray(), diagram.value("edges").toArray());
    QTemporaryFile file;
    if (!file.open())
        qFatal("no temporary file");
    auto run = [&](bool svg) {
        return medianMs(3, [&] {
            // Emptying and rewinding before each run stops one export from appending to the last,
            // so the printed byte count is one export's size.
            file.resize(0);
            file.seek(0);
            DiagramExport picture(canvas.diagram(), canvas.font());
            if (!(svg ? picture.writeSvg(&file, "bench") : picture.writePdf(&file, "bench")))
                qFatal("export failed");
            file.flush();
        });
    };
    const double svg = run(true);
    // The SVG runs leave the position at the end of the file, so rewinding is needed for readAll
    // to return the whole document.
    file.seek(0);
    const QByteArray written = file.readAll();
    QXmlStreamReader xml(written);
    // The reader must reach the end for hasError to cover the whole document and not just its
    // start.
    while (!xml.atEnd())
        xml.readNext();
    const bool rendered = QSvgRenderer(written).isValid();
    print(QString("export-svg n=%1 ms=%2 bytes=%3 xml=%4 renderer=%5")
              .arg(n)
              .arg(ms(svg))
              .arg(written.size())
              .arg(xml.hasError() ? "error: " + xml.errorString() : QStringLiteral("valid"))
              .arg(rendered ? "reopened" : "failed"));
    const double pdf = run(false);
    print(QString("export-pdf n=%1 ms=%2 bytes=%3").arg(n).arg(ms(pdf)).arg(file.size()));
}

void findFigures(int n)
{
    Diagram model;
    DrawCanvas canvas(model);
    const QJsonObject diagram = benchDiagram(n);
    model.load(diagram.value("nodes").toArray(), diagram.value("edges").toArray());
    qsizetype hits = 0;
    // "n" is in every second node's text ("N1", "N3", ...), in another case.
    const double found = medianMs(11, [&] { hits = findText(model.nodes(), model.edges(), "n").size(); });
    print(QString("find n=%1 ms=%2 hits=%3").arg(n).arg(ms(found)).arg(hits));
}
