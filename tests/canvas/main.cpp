/*
 * Runs each canvas test class in turn under one application object and returns the sum of their
 * failure counts, so any failing test gives a non-zero exit status.
 */
#include "canvastesting.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    failed += runGeometryTests(argc, argv);
    failed += runPointerTests(argc, argv);
    failed += runCommandTests(argc, argv);
    failed += runPaintingTests(argc, argv);
    failed += runSamePictureTests(argc, argv);
    failed += runKeyTests(argc, argv);
    failed += runAccessibleTests(argc, argv);
    failed += runKeyboardReachTests(argc, argv);
    failed += runSceneIndexTests(argc, argv);
    failed += runSheetTests(argc, argv);
    failed += runTextEditingTests(argc, argv);
    return failed;
}
