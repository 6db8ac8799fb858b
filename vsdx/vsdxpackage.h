#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace vsdxNamespaces {
inline const QString visio = QStringLiteral("http://schemas.microsoft.com/office/visio/2012/main");
inline const QString relationships
    = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
} // namespace vsdxNamespaces

namespace vsdxRelTypes {
inline const QString document
    = QStringLiteral("http://schemas.microsoft.com/visio/2010/relationships/document");
inline const QString pages = QStringLiteral("http://schemas.microsoft.com/visio/2010/relationships/pages");
inline const QString page = QStringLiteral("http://schemas.microsoft.com/visio/2010/relationships/page");
inline const QString masters
    = QStringLiteral("http://schemas.microsoft.com/visio/2010/relationships/masters");
inline const QString master = QStringLiteral("http://schemas.microsoft.com/visio/2010/relationships/master");
inline const QString theme
    = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme");
} // namespace vsdxRelTypes

// What differs between the one-page packages the writer makes.
struct VsdxPackageParts {
    QString title;
    double pageWidth = 0; // inches
    double pageHeight = 0;
    double originX = 0; // canvas position of the page's top-left corner
    double originY = 0;
    QByteArray page; // visio/pages/page1.xml
};

// Every file of the package, by name, in the order they go into the archive.
QList<std::pair<QString, QByteArray>> vsdxPackageFiles(const VsdxPackageParts& parts);

// Text as XML 1.0 can carry it: control characters other than tab and line feed, lone
// surrogates and non-characters are dropped; everything a user can see is kept.
QString xmlSafeText(const QString& s);
