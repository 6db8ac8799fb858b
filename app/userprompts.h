#pragma once

#include <QString>

class QDialog;
class QPrinter;
class QWidget;

// What the user chose when a save met a newer version saved elsewhere.
enum class ConflictChoice { KeepMine, OpenTheirs, Undecided };

// How an image export draws the diagram: pixels a unit (1, 2 or 3) and, for PNG, whether
// the background stays transparent.
struct ImageExportOptions {
    int scale = 1;
    bool transparent = false;
};

// The modal questions the window asks the user. The window owns one instance; tests
// install their own to answer the questions without a human.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    // An empty result means the user cancelled.
    virtual QString saveFileName(
        QWidget* parent, const QString& caption, const QString& proposed, const QString& filter);
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& filter);
    // Returns false when the user cancelled; *text then stays as it was.
    virtual bool text(QWidget* parent, const QString& title, const QString& label, QString* text);
    // The scale and background of an image export; false when cancelled.
    virtual bool imageOptions(QWidget* parent, bool jpeg, ImageExportOptions* options);
    // Lets the user choose and set up the printer; false when cancelled.
    virtual bool setUpPrinter(QWidget* parent, QPrinter* printer);
    // A yes/no question; true for yes.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& question);
    // A message the user only acknowledges.
    virtual void inform(QWidget* parent, const QString& title, const QString& message);
    // Runs a modal dialog the window built (the drive browser, version history, sign-in) and
    // returns its result.
    virtual int runDialog(QDialog* dialog);
    // "This diagram was changed on another device": keep my version, or open the other one.
    virtual ConflictChoice conflict(QWidget* parent, const QString& title);
};
