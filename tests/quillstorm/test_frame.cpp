// The main frame's close prompt, dropped files, the canvas size, the element callback on shut-down and
// the splash.
#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTest>

#include "appfixture.h"
#include <QDir>

#include "kinetype/ktbook.h"
#include "kinetype/ktelement.h"
#include "quillstorm/splashdialog.h"

namespace {

using MainFrame = AppFixture;

// The close prompt: the answer, then (for Yes) the Save As dialog and whether the save can be written.
TEST_F(MainFrame, ClosePromptTable) {
    enum class SaveAs { None, Cancel, Writable, Unwritable };
    struct Case {
        const char* name;
        BYTE modified;
        int answer;
        SaveAs saveAs;
        BOOL closes;
        size_t boxes;  // message boxes shown: the prompt, and the save error
    } cases[] = {
        {"unmodified closes without asking", 0, 0, SaveAs::None, TRUE, 0},
        {"Cancel stays open", 1, IDCANCEL, SaveAs::None, FALSE, 1},
        {"No closes", 1, IDNO, SaveAs::None, TRUE, 1},
        {"Yes, Save As cancelled, stays open", 1, IDYES, SaveAs::Cancel, FALSE, 1},
        {"Yes, saved, closes", 1, IDYES, SaveAs::Writable, TRUE, 1},
        {"Yes, save failed, stays open", 1, IDYES, SaveAs::Unwritable, FALSE, 2},
    };
    ASSERT_TRUE(Start());
    QDir(m_dir.path()).mkdir("folder.qsd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ui.Clear();
        ASSERT_EQ(chdir(m_dir.path().toLocal8Bit().constData()), 0);
        CQuillView* v = View();
        v->m_bModified = c.modified;
        if (c.modified) m_ui.AnswerMessageBox(c.answer);
        if (c.saveAs == SaveAs::Cancel) m_ui.CancelFileDialog();
        if (c.saveAs == SaveAs::Writable) m_ui.AnswerFileDialog(Path("saved.qsd"));
        if (c.saveAs == SaveAs::Unwritable) {
            m_ui.AnswerFileDialog(Path("folder.qsd"));  // a folder cannot be written
            m_ui.AnswerMessageBox(IDOK);                // the file error
        }
        EXPECT_EQ(Frame()->OnClose(), c.closes);
        EXPECT_EQ(m_ui.Calls().size(), c.boxes + (c.saveAs == SaveAs::None ? 0 : 1));
        EXPECT_TRUE(m_ui.AllScripted());
        if (c.modified) {
            EXPECT_EQ(m_ui.Calls()[0].strText, "Save changes before exiting Quillstorm!?");
            EXPECT_EQ(m_ui.Calls()[0].nType & MB_TYPEMASK, MB_YESNOCANCEL);
        }
        if (c.saveAs == SaveAs::Writable) {
            EXPECT_EQ(v->m_bModified, 0);
            EXPECT_EQ(v->m_strPath.str(), Path("saved.qsd"));
            QFile f(QString::fromStdString(Path("saved.qsd")));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            ASSERT_GE(bytes.size(), 28);
            EXPECT_EQ(bytes.left(20), QByteArray("\x13version 0.969 alpha"));
            const auto* tail = reinterpret_cast<const unsigned char*>(bytes.constData() + bytes.size() - 8);
            EXPECT_EQ(tail[0] | tail[1] << 8, v->width());
            EXPECT_EQ(tail[4] | tail[5] << 8, v->height());
        }
    }
}

TEST_F(MainFrame, ClosingTheWindowDestroysTheViewBeforeTheBook) {
    ASSERT_TRUE(Start());
    CMainFrame* pFrame = Frame();
    EXPECT_TRUE(pFrame->close());
    EXPECT_EQ(pFrame->GetActiveView(), nullptr);
    EXPECT_EQ(g_pView, nullptr);
    // The book no longer knows the view: deleting it later reaches nothing of the view.
    EXPECT_EQ(Book()->GetWindow(), nullptr);
}

TEST_F(MainFrame, ACancelledCloseKeepsTheWindow) {
    ASSERT_TRUE(Start());
    View()->m_bModified = 1;
    m_ui.AnswerMessageBox(IDCANCEL);
    EXPECT_FALSE(Frame()->close());
    EXPECT_NE(g_pView, nullptr);
    EXPECT_TRUE(Frame()->isVisible());
}

// A file dropped (or opened from the recent-file list, or handed over by a later start) on a modified
// scene is read first: one that cannot be read says why, and the scene stays as it was, without the
// save prompt; one that reads gets Open's prompt, and opens unless it is cancelled.
TEST_F(MainFrame, ADropOnAModifiedSceneReadsTheFileThenAsks) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(View()->SaveDocumentTo(Path("good.qsd").c_str()));
    {
        QFile f(QString::fromStdString(Path("noise.qsd")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x09\xC3\x8F\x63\x9E\x10\xA7\x59\x01\xFE\x22\x7B\x80\x13", 14));
    }
    QDir(m_dir.path()).mkdir("folder.qsd");
    const std::string kPrompt = "Save changes before opening a new file?";
    struct Case {
        const char* file;
        bool bHandOver;
        BYTE modified;
        int answer;  // the prompt's (0: no prompt)
        bool bOpens;
        bool bCancelled;
        std::string message;  // the error shown ("" none)
    } cases[] = {
        {"missing.qsd", false, 1, 0, false, false, Path("missing.qsd") + " was not found."},
        {"missing.qsd", true, 1, 0, false, false, Path("missing.qsd") + " was not found."},
        {"noise.qsd", false, 1, 0, false, false, "This file is not a Quillstorm document"},
        {"noise.qsd", true, 1, 0, false, false, "This file is not a Quillstorm document"},
        {"folder.qsd", true, 1, 0, false, false, Path("folder.qsd") + " is a folder, not a document."},
        {"good.qsd", false, 1, IDCANCEL, false, true, ""},
        {"good.qsd", false, 1, IDNO, true, false, ""},
        {"good.qsd", true, 1, IDNO, true, false, ""},
        {"missing.qsd", false, 0, 0, false, false, Path("missing.qsd") + " was not found."},
        {"good.qsd", false, 0, 0, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.bHandOver ? ", handed over" : ", dropped") +
                     (c.modified ? ", modified" : ", unmodified"));
        View()->m_bModified = 0;
        View()->OnFileNew();
        View()->OnChar('m', 1, 0);
        View()->m_bModified = c.modified;
        CKTBook* pBefore = g_pCurrentBook;
        m_ui.Clear();
        if (c.answer) m_ui.AnswerMessageBox(c.answer);
        if (!c.message.empty()) m_ui.AnswerMessageBox(IDOK);
        BOOL bCancelled = FALSE;
        const CString strPath(Path(c.file).c_str());
        if (c.bHandOver)
            EXPECT_TRUE(m_pApp->OpenHandedOverDocument(strPath));
        else
            EXPECT_EQ(m_pApp->OpenDocumentFile(strPath, &bCancelled) != FALSE, c.bOpens);
        EXPECT_EQ(bCancelled != FALSE, c.bCancelled);
        EXPECT_TRUE(m_ui.AllScripted());
        EXPECT_EQ(m_ui.PendingAnswers(), 0u);
        ASSERT_EQ(m_ui.Calls().size(), (c.answer ? 1u : 0u) + (c.message.empty() ? 0u : 1u));
        if (c.answer) {
            EXPECT_EQ(m_ui.Calls()[0].strText, kPrompt);
        }
        if (!c.message.empty()) {
            EXPECT_EQ(m_ui.Calls()[0].strText.substr(0, c.message.size()), c.message);
        }
        if (c.bOpens) {
            EXPECT_NE(g_pCurrentBook, pBefore);
            EXPECT_EQ(View()->m_bModified, 0);
            EXPECT_EQ(m_pApp->m_pDocument->GetPathName().str(), Path("good.qsd"));
        } else {
            EXPECT_EQ(g_pCurrentBook, pBefore);
            EXPECT_EQ(View()->m_bModified, c.modified);
            EXPECT_TRUE(m_pApp->m_pDocument->GetPathName().IsEmpty());
        }
    }
}

// The prompt's save that writes the very file being opened (the scene's own file, or the file an
// untitled scene's Save As chose): the file is read again after it, so the scene shown is the one
// just saved, not the one read before the prompt.
TEST_F(MainFrame, APromptSaveOfTheDroppedFileIsReadAgain) {
    ASSERT_TRUE(Start());
    struct Case {
        const char* name;
        bool bUntitled;
    } cases[] = {{"the scene's own file", false}, {"Save As of an untitled scene", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View()->m_bModified = 0;
        View()->OnFileNew();
        View()->OnChar('a', 1, 0);
        ASSERT_TRUE(View()->SaveDocumentTo(Path("doc.qsd").c_str()));
        if (c.bUntitled) {
            View()->m_bModified = 0;
            View()->OnFileNew();
        } else {
            View()->NameScene(Path("doc.qsd").c_str());
        }
        View()->OnChar('b', 1, 0);
        View()->OnChar('c', 1, 0);
        View()->m_bModified = 1;
        m_ui.Clear();
        m_ui.AnswerMessageBox(IDYES);
        if (c.bUntitled) m_ui.AnswerFileDialog(Path("doc.qsd"));
        ASSERT_TRUE(m_pApp->OpenDocumentFile(Path("doc.qsd").c_str()));
        EXPECT_TRUE(m_ui.AllScripted());
        EXPECT_EQ(m_ui.PendingAnswers(), 0u);
        std::string text;
        for (CKTElement* p = g_pCurrentBook->GetRoot()->GetFirstChild(); p; p = p->GetNextSibling())
            for (CKTElement* w = p->GetFirstChild(); w; w = w->GetNextSibling())
                text += std::to_string(w->GetChildCount());
        // The scene saved by the prompt: "abc" on the named scene, "bc" on the untitled one.
        EXPECT_EQ(text, c.bUntitled ? "2" : "3");
        EXPECT_EQ(View()->m_bModified, 0);
    }
}

TEST_F(MainFrame, CanvasSizeMakesTheClientAreaThatSize) {
    ASSERT_TRUE(Start());
    View()->SetCanvasSize(320, 240);
    EXPECT_EQ(View()->width(), 320);
    EXPECT_EQ(View()->height(), 240);
    EXPECT_EQ(Frame()->GetWindowRect().TopLeft(), CPoint(0, 0));
}

TEST_F(MainFrame, AcceleratorsForCutAndUndoDoNothing) {
    ASSERT_TRUE(Start());
    Frame()->activateWindow();
    QApplication::setActiveWindow(Frame());
    const CRect before = Frame()->GetWindowRect();
    for (auto keys : {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Z)}) {
        QTest::keySequence(View(), keys);
    }
    EXPECT_TRUE(m_ui.Calls().empty());
    EXPECT_EQ(Frame()->GetWindowRect(), before);
    // Save As through its accelerator asks for a file.
    m_ui.CancelFileDialog();
    QTest::keySequence(View(), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(m_ui.Calls().size(), 1u);
}

// ---- splash --------------------------------------------------------------------------------------

TEST(Splash, ClosesOnTheSixteenthTickOrAButtonRelease) {
    {
        CSplashDialog splash;
        splash.show();
        EXPECT_EQ(splash.size(), QSize(400, 298));
        EXPECT_EQ(splash.m_strVersion, "version 0.969 alpha");
        EXPECT_EQ(CSplashDialog::VersionRect(), QRect(275, 260, 105, 13));
        for (int i = 1; i <= 15; ++i) {
            splash.OnTimer(CSplashDialog::kTimerId);
            EXPECT_FALSE(splash.IsClosePosted()) << i;
        }
        splash.OnTimer(7);  // another timer: nothing
        EXPECT_EQ(splash.m_nCount, 15);
        splash.OnTimer(CSplashDialog::kTimerId);
        EXPECT_TRUE(splash.IsClosePosted());
        EXPECT_TRUE(splash.isVisible());  // posted, closed when the loop runs
        QCoreApplication::processEvents();
        EXPECT_FALSE(splash.isVisible());
    }
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        CSplashDialog splash;
        splash.show();
        QTest::mouseRelease(&splash, button, Qt::NoModifier, QPoint(10, 10));
        EXPECT_TRUE(splash.IsClosePosted());
        QCoreApplication::processEvents();
        EXPECT_FALSE(splash.isVisible());
    }
    {
        CSplashDialog splash;
        splash.m_nTimeout = -1;  // a negative timeout never closes by time
        splash.show();
        for (int i = 0; i < 100; ++i) splash.OnTimer(CSplashDialog::kTimerId);
        EXPECT_FALSE(splash.IsClosePosted());
    }
}

TEST_F(MainFrame, TheSplashIsCentredOverTheMainWindow) {
    ASSERT_TRUE(Start());
    CSplashDialog splash;
    splash.show();
    const QRect f = Frame()->frameGeometry();
    EXPECT_EQ(splash.pos(), QPoint(f.left() + (f.width() - 400) / 2, f.top() + (f.height() - 298) / 2));
}

}  // namespace
