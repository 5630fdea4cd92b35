/*
 * Finds the visible, unminimised top-level widget flagged as the main frame, chooses an owner for
 * new dialogs, and centres a window on that frame. The window is assumed to get the main window's
 * decorations unless it is frameless, and the framed size is centred then clamped to the screen's
 * available area.
 */
#include "quillstorm/dialogplacement.h"

#include <QApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QWidget* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->property("quillstormMainFrame").toBool() && w->isVisible() && !w->isMinimized()) return w;
    }
    return nullptr;
}

QWidget* DialogOwner() {
    QWidget* pMain = MainWindow();
    if (!pMain) return nullptr;
    // Returns the active modal widget only when the main window is one of its ancestors; otherwise
    // the main window owns the dialog.
    for (QWidget* p = QApplication::activeModalWidget(); p; p = p->parentWidget()) {
        if (p == pMain) return QApplication::activeModalWidget();
    }
    return pMain;
}

QPoint CentredFramePosition(const QRect& owner, const QSize& frame, const QRect& screen) {
    // Centres as exact sums: QRect::center() rounds a pixel short on even sizes.
    int x = owner.left() + (owner.width() - frame.width()) / 2;
    int y = owner.top() + (owner.height() - frame.height()) / 2;
    if (screen.isValid()) {
        // The left clamp comes last, so a frame wider than the screen pins to its left edge: a
        // screen at x 0 wide 1920 with a frame 2000 gives min(x, -80), then max of that and 0,
        // which is 0.
        x = std::max(std::min(x, screen.left() + screen.width() - frame.width()), screen.left());
        y = std::max(std::min(y, screen.top() + screen.height() - frame.height()), screen.top());
    }
    return QPoint(x, y);
}

void CentreOnMainWindow(QWidget* p) {
    QWidget* pMain = MainWindow();
    if (!p || !pMain || p == pMain || !p->isWindow()) return;
    const QRect outer = pMain->frameGeometry();
    const QRect inner = pMain->geometry();
    QMargins decorations(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    if (p->windowFlags() & Qt::FramelessWindowHint) decorations = QMargins();
    const QSize frame = p->size().grownBy(decorations);
    const QScreen* pScreen = pMain->screen();
    const QPoint at = CentredFramePosition(outer, frame, pScreen ? pScreen->availableGeometry() : QRect());
    // The window itself, inside its frame: a window system that frames it later keeps it there.
    p->setGeometry(QRect(at + QPoint(decorations.left(), decorations.top()), p->size()));
}
