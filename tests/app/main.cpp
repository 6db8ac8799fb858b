/*
 * Runs the four app test suites in one process against a single started service, with user state
 * isolated, and returns their summed failure counts.
 */
#include "appfixture.h"
#include "isolateduserstate.h"
#include "serviceprocess.h"

#include <QApplication>

int runMainWindowTests(int argc, char** argv);
int runDocumentTests(int argc, char** argv);
int runSyncTests(int argc, char** argv);
int runWindowAccessTests(int argc, char** argv);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("LumoraDraw");

    const IsolatedUserState isolated;

    if (!testService().start())
        qFatal("%s", qPrintable(testService().error()));
    // Points the app's API base at the test service before any suite starts.
    qputenv("LUMORAOFFICE_API", testService().url().toUtf8());

    int failed = 0;
    failed += runMainWindowTests(argc, argv);
    failed += runDocumentTests(argc, argv);
    failed += runSyncTests(argc, argv);
    failed += runWindowAccessTests(argc, argv);
    return failed;
}
