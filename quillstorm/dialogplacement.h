// Where the program's dialogs and message boxes open: over the main window, centred on it, whatever
// opened them. Which window is active says nothing about that: a document handed over from a terminal,
// or a click that opens a dialog before the window system has reported the window active, finds
// another program's window active, or none.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The program's main window while it is shown (not minimised); NULL before it is shown, after it
// closed, and in a program without one.
QWidget* MainWindow();

// The owner of a dialog that opens now: the open modal dialog that the main window owns (directly or
// through the dialogs it is nested in), so that a dialog opened from a dialog stays above it; else the
// main window; NULL without a shown main window.
QWidget* DialogOwner();

// The top-left corner of a frame of size frame whose centre lies on the centre of owner, moved as
// little as needed to lie inside screen (its top-left corner inside when it is larger than screen).
QPoint CentredFramePosition(const QRect& owner, const QSize& frame, const QRect& screen);

// Moves the top-level window p so that its frame (the window plus its caption and borders, taken to
// be those of the main window, none for a frameless p) is centred on the main window's frame, inside
// the main window's screen. Nothing without a shown main window, or for the main window itself.
void CentreOnMainWindow(QWidget* p);
