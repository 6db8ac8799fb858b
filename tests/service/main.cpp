/*
 * Runs the five service test suites in one process, inside one isolated user state, and exits with
 * their summed failure counts.
 */
#include "isolateduserstate.h"

#include <QApplication>

int runWireTests(int argc, char** argv);
int runApiClientTests(int argc, char** argv);
int runSignInTests(int argc, char** argv);
int runAccountTests(int argc, char** argv);
int runJournalTests(int argc, char** argv);

// One executable for the service module: each suite is its own test class.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("LumoraDraw");

    const IsolatedUserState isolated;

    // Each run returns its own failure count, so the exit code is zero only when every suite
    // passed.
    int failed = 0;
    failed += runWireTests(argc, argv);
    failed += runApiClientTests(argc, argv);
    failed += runSignInTests(argc, argv);
    failed += runAccountTests(argc, argv);
    failed += runJournalTests(argc, argv);
    return failed;
}
