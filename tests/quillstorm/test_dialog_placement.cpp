// Where the program's dialogs and message boxes open: each over the main window and centred on it,
// through every path that opens it, with the window in a corner of a larger screen, at its size and
// after a canvas resize. The window is not the active one when a dialog opens: so it is when a
// document is handed over from a terminal, and when a click opens a dialog before the window system
// has reported the window active; a dialog that goes by the active window then opens centred on the
// screen. (The offscreen platform keeps the positions and sizes it is given, with no caption or
// borders, which is all this needs.)
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "kinetype/ktcruisebhvr.h"
#include "kinetype/ktpassage.h"
#include "pumenu/commandids.h"
#include "quillstorm/propertypanel.h"
#include "scopedqtui.h"
#include "test_document.h"

namespace {

// A window that opened modally: its title, its text (a message box's) and its frame.
struct Opened {
    QString title;
    QString text;
    QRect frame;
};

// Watches for modal windows while a step runs: each one that opens is noted once it is shown, then
// answered (from the event loop, so that a window the answer opens is noted and answered in turn).
class CModalWatcher : public QObject {
public:
    using Answer = std::function<void(QWidget*)>;
    explicit CModalWatcher(Answer answer) : m_answer(std::move(answer)) { m_nTimer = startTimer(5); }
    ~CModalWatcher() override { killTimer(m_nTimer); }

    const std::vector<Opened>& Seen() const { return m_seen; }

protected:
    void timerEvent(QTimerEvent*) override {
        QWidget* p = QApplication::activeModalWidget();
        if (!p || m_noted.contains(p) || !p->isVisible()) return;
        if (p->windowHandle() && !p->windowHandle()->isExposed()) return;  // not yet placed by the window system
        m_noted.insert(p);
        const auto* pBox = qobject_cast<QMessageBox*>(p);
        m_seen.push_back({p->windowTitle(), pBox ? pBox->text() : QString(), p->frameGeometry()});
        QPointer<QWidget> guard(p);
        QTimer::singleShot(0, this, [this, guard] {
            if (guard) m_answer(guard);
        });
    }

public:
    // Centres as exact sums (QRect::center() is half a pixel short).
    static QPoint FrameCentre(const QRect& f) { return QPoint(f.left() + f.width() / 2, f.top() + f.height() / 2); }

private:
    Answer m_answer;
    int m_nTimer = 0;
    QSet<QWidget*> m_noted;
    std::vector<Opened> m_seen;
};

// Cancel where a box has it, else its escape button, else OK; any other dialog: Escape's reject.
void Dismiss(QWidget* p) {
    if (auto* pBox = qobject_cast<QMessageBox*>(p)) {
        QAbstractButton* b = pBox->button(QMessageBox::Cancel);
        if (!b) b = pBox->escapeButton();
        if (!b) b = pBox->button(QMessageBox::Ok);
        if (b) b->click();
        return;
    }
    if (auto* pDialog = qobject_cast<QDialog*>(p)) pDialog->reject();
}

class DialogPlacement : public DocumentFixture {
protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        // The typing softtype a lens (its dialog answered by the script), a passage with a cruise, both
        // shown in the properties panel; a document to hand over; a file that is no picture.
        m_ui.AnswerDialogOK();
        v()->ExecuteCommand(ID_SOFTTYPE_LENS, TRUE);
        Type("abc");
        WriteForm("other.qsd", KT_VERSION_STRING, KT_FILE_VERSION, 640, 480);
        WriteBytes("bad.png", {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
        m_pPassage = static_cast<CKTPassage*>(Book()->GetRoot()->GetFirstChild());
        ASSERT_NE(m_pPassage, nullptr);
        auto* pCruise = new CKTCruiseBhvr;
        Book()->AddBehavior(pCruise);
        ASSERT_TRUE(pCruise->AddElement(m_pPassage));
        v()->ExecuteCommand(ID_SHOW_PROPERTY_PANEL, TRUE);
        m_pQt = std::make_unique<CScopedQtUIServices>();
    }
    void TearDown() override {
        m_pQt.reset();
        DocumentFixture::TearDown();
    }

    // The main window as the case wants it: at its size in the screen's top-left corner (where the
    // program puts it), after a canvas resize, or in the bottom-right corner.
    enum class Place { TopLeft, Resized, BottomRight };
    void PlaceWindow(Place place) {
        v()->SetCanvasSize(640, 480);
        if (place == Place::Resized) v()->SetCanvasSize(480, 360);
        if (place == Place::BottomRight) {
            const QRect screen = Frame()->screen()->availableGeometry();
            const CRect rc = Frame()->GetWindowRect();
            Frame()->SetWindowRect(CRect(screen.right() + 1 - rc.Width(), screen.bottom() + 1 - rc.Height(),
                                         screen.right() + 1, screen.bottom() + 1));
        }
        QCoreApplication::processEvents();
    }

    // Runs open() with no window of the program active; every window that opens meanwhile is noted
    // and answered by answer (Dismiss when none is given).
    std::vector<Opened> Run(const std::function<void()>& open, CModalWatcher::Answer answer = Dismiss) {
        CModalWatcher watcher(std::move(answer));
        QApplication::setActiveWindow(nullptr);
        open();
        return watcher.Seen();
    }

    void SelectPassage() {
        v()->m_selection.RemoveAll();
        v()->m_pSelected = m_pPassage;
        v()->m_selection.AddTail(m_pPassage);
        v()->repaint();  // the panel shows the passage's rows
    }
    // A click of the left button on a row of the panel (from its top-left corner), as the window
    // system delivers it.
    void ClickPanel(QPoint at) {
        const CRect& rc = v()->m_pPropertyPanel->m_rcPanel;
        QTest::mouseClick(v(), Qt::LeftButton, Qt::NoModifier, QPoint(rc.left, rc.top) + at);
    }

    CKTPassage* m_pPassage = nullptr;
    std::unique_ptr<CScopedQtUIServices> m_pQt;  // the toolkit's dialogs
};

#define FFFD "\xef\xbf\xbd"  // U+FFFD in UTF-8

// The centre of a frame of size frame centred on the point centre, moved the least that keeps it on
// the screen (a dialog larger than the room around the window's centre touches the screen's edge).
QPoint OnScreen(QPoint centre, QSize frame, const QRect& screen) {
    const int x = std::max(std::min(centre.x() - frame.width() / 2, screen.right() + 1 - frame.width()), screen.left());
    const int y = std::max(std::min(centre.y() - frame.height() / 2, screen.bottom() + 1 - frame.height()), screen.top());
    return QPoint(x + frame.width() / 2, y + frame.height() / 2);
}

// Types name into an open file dialog and presses Return.
void ChooseFile(QWidget* p, const QString& name) {
    auto* pEdit = p->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(pEdit, nullptr);
    pEdit->setText(name);
    QTest::keyClick(pEdit, Qt::Key_Return);
}

TEST_F(DialogPlacement, EveryDialogAndMessageOpensCentredOnTheMainWindow) {
    struct Case {
        const char* name;
        std::function<void()> open;
        std::vector<const char*> opened;  // the title or text of each window that opens, in order ("" any)
        CModalWatcher::Answer answer;     // how each is answered (Dismiss when empty)
    };
    const QString strBadImage = QString::fromStdString(Path("bad.png"));
    const Case cases[] = {
        {"properties panel: the softtype row",
         [this] {
             v()->m_selection.RemoveAll();
             v()->m_pSelected = nullptr;
             v()->repaint();
             ClickPanel(QPoint(70, 115));
         },
         {"Set Lehs Parameters"}, {}},
        {"properties panel: a behaviour row",
         [this] {
             SelectPassage();
             ClickPanel(QPoint(70, 136));
         },
         {"Set Cruise Parameters"}, {}},
        {"pop-up menu: a softtype", [this] { v()->ExecuteCommand(ID_SOFTTYPE_LENS, TRUE); },
         {"Set Lehs Parameters"}, {}},
        {"pop-up menu: a behaviour on the selection",
         [this] {
             SelectPassage();
             v()->ExecuteCommand(ID_BHVR_GRAVITY, TRUE);
         },
         {"Set Gravity Parameters"}, {}},
        {"pop-up menu: canvas colour", [this] { v()->ExecuteCommand(ID_CANVAS_COLOR, TRUE); }, {""}, {}},
        {"pop-up menu: canvas size, a size that does not parse, then Cancel",
         [this] { v()->ExecuteCommand(ID_CANVAS_SIZE, TRUE); },
         {"Set Canvas Size", "Unable to find 'x' in entry."},
         [](QWidget* p) {
             if (qobject_cast<QMessageBox*>(p)) return Dismiss(p);
             auto* pEdit = p->findChild<QLineEdit*>();
             ASSERT_NE(pEdit, nullptr);
             pEdit->setText("wide");
             p->findChild<QPushButton*>("id1")->click();  // the message, over the dialog
             Dismiss(p);
         }},
        {"pop-up menu: image, a file that is no picture",
         [this] { v()->ExecuteCommand(ID_CANVAS_IMAGE, TRUE); },
         {"Set background image...", "", "Unable to load the designated background image."},
         [&](QWidget* p) {
             if (qobject_cast<QMessageBox*>(p)) return Dismiss(p);
             if (qobject_cast<QFileDialog*>(p)) return ChooseFile(p, strBadImage);
             p->findChild<QPushButton*>("id1058")->click();  // browse: the file dialog, over this one
             p->findChild<QPushButton*>("id1")->click();
         }},
        {"pop-up menu: remove, on the selection",
         [this] {
             SelectPassage();
             v()->ExecuteCommand(ID_BHVR_REMOVE, TRUE);
         },
         {"Remove Behaviors"}, {}},
        {"pop-up menu: wordnozzle", [this] { v()->ExecuteCommand(ID_WORDNOZZLE, TRUE); }, {""}, {}},
        {"F1: the movie's file", [this] { QTest::keyClick(v(), Qt::Key_F1); }, {""}, {}},
        {"Open, then a file that is no document",
         [this] {
             v()->m_bModified = 0;
             v()->OnFileOpen();
         },
         {"", ""},
         [&](QWidget* p) {
             if (qobject_cast<QFileDialog*>(p)) return ChooseFile(p, strBadImage);
             Dismiss(p);
         }},
        {"a document handed over to a changed scene",
         [this] {
             v()->m_bModified = 1;
             m_pApp->OpenHandedOverDocument(Path("other.qsd").c_str());
         },
         {"Save changes before opening a new file?"}, {}},
        {"a document dropped on a changed scene",
         [this] {
             v()->m_bModified = 1;
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("other.qsd")))});
             QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             struct CDropTarget : CMainFrame {
                 using CMainFrame::dropEvent;
             };
             (Frame()->*(&CDropTarget::dropEvent))(&drop);
         },
         {"Save changes before opening a new file?"}, {}},
        {"Open with a changed scene",
         [this] {
             v()->m_bModified = 1;
             v()->OnFileOpen();
         },
         {"Save changes before opening a new file?"}, {}},
        {"the window closed with a changed scene",
         [this] {
             v()->m_bModified = 1;
             EXPECT_FALSE(Frame()->close());
         },
         {"Save changes before exiting Quillstorm!?"}, {}},
        {"pop-up menu: exit with a changed scene",
         [this] {
             v()->m_bModified = 1;
             v()->ExecuteCommand(ID_EXIT, TRUE);
             QTest::qWait(50);  // the close comes from the event loop
             EXPECT_TRUE(Frame()->isVisible());
         },
         {"Save changes before exiting Quillstorm!?"}, {}},
        {"Save As, then a name that stands for no file",
         [this] { v()->OnFileSaveAs(); },
         {"", FFFD "x.qsd cannot be saved under this name."},
         [](QWidget* p) {
             if (qobject_cast<QMessageBox*>(p)) return Dismiss(p);
             ChooseFile(p, QString::fromUtf8(FFFD "x.qsd"));  // the refusal, over the file dialog
             Dismiss(p);
         }},
    };
    const struct {
        const char* name;
        Place place;
    } places[] = {{"top-left corner", Place::TopLeft},
                  {"top-left corner after a canvas resize", Place::Resized},
                  {"bottom-right corner", Place::BottomRight}};
    for (const auto& where : places) {
        PlaceWindow(where.place);
        const QRect frame = Frame()->frameGeometry();
        const QPoint centre = CModalWatcher::FrameCentre(frame);
        // The screen's centre is far from the window's: a window centred on the screen fails.
        const QRect screen = Frame()->screen()->availableGeometry();
        const QPoint screenCentre = CModalWatcher::FrameCentre(screen);
        ASSERT_GT((screenCentre - centre).manhattanLength(), 100) << where.name;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(where.name) + ": " + c.name);
            const std::vector<Opened> seen = Run([&] { c.open(); }, c.answer ? c.answer : Dismiss);
            ASSERT_EQ(seen.size(), c.opened.size());
            for (size_t i = 0; i < seen.size(); ++i) {
                const QString expected = QString::fromUtf8(c.opened[i]);
                EXPECT_TRUE(expected.isEmpty() || seen[i].title == expected || seen[i].text.startsWith(expected))
                    << seen[i].title.toStdString() << " / " << seen[i].text.toStdString();
                const QPoint at = CModalWatcher::FrameCentre(seen[i].frame);
                const QPoint target = OnScreen(centre, seen[i].frame.size(), screen);
                const QPoint d = at - target;
                EXPECT_LE(std::hypot(d.x(), d.y()), 40.0)
                    << seen[i].title.toStdString() << " centred at (" << at.x() << "," << at.y() << "), the window at ("
                    << centre.x() << "," << centre.y() << ")";
            }
            EXPECT_EQ(Frame()->frameGeometry(), frame) << "the window stays where it was";
            EXPECT_TRUE(Frame()->isVisible());
        }
    }
}

}  // namespace
