// Start-up, the view's construction defaults, the frame tick and the MIDI input of the window.
#include <QCoreApplication>

#include <cstring>
#include <thread>

#include "appfixture.h"
#include "kinetype/kt1dcollisiondetbhvr.h"
#include "kinetype/ktbhvrptrbhvrprop.h"
#include "kinetype/ktbook.h"
#include "kinetype/ktcomponent.h"
#include "kinetype/ktglobals.h"
#include "kinetype/kterdefault.h"
#include "kinetype/kttext.h"

namespace {

// Records the events the book sends it; optionally acts on one.
class CProbe : public CKTComponent {
public:
    // Each event number the book delivers, in arrival order; the tick tests compare it with whole
    // expected sequences, so one extra or missing event fails them.
    std::vector<int> log;
    // Optional hook run after an event is logged, letting a test act in the middle of a tick, such
    // as starting a second tick during the step.
    std::function<void(int)> onEvent;
    // Logs before calling the hook, so the outer event is always recorded ahead of anything the
    // hook causes.
    void OnEvent(int nEvent) override {
        log.push_back(nEvent);
        if (onEvent) onEvent(nEvent);
    }
};

using StartUp = AppFixture;

// Starts with no file argument and checks the window, the scene, the collision detector, the
// document path, the first paint and the typing font as start-up leaves them.
TEST_F(StartUp, WithoutAFileGivesAnEmptyStoppedSceneInTheDefaultFrame) {
    ASSERT_TRUE(Start());
    CMainFrame* pFrame = Frame();
    CQuillView* pView = View();
    ASSERT_TRUE(pFrame && pView);
    EXPECT_EQ(g_pView, pView);
    EXPECT_TRUE(pFrame->isVisible());

    // The frame at the screen's top-left corner with the outer size 652 x 511; the view fills it.
    EXPECT_EQ(pFrame->GetWindowRect(), CRect(0, 0, 652, 511));
    // The view's size equals the frame's, so the 652 x 511 outer rectangle is also the space the
    // view covers.
    EXPECT_EQ(pView->size(), pFrame->size());
    EXPECT_EQ(pFrame->windowTitle().toStdString(), "Untitled - Quillstorm!");

    // One empty, stopped scene; the collision detector is the book's detector, running.
    CKTBook* pBook = Book();
    ASSERT_TRUE(pBook);
    // Run state 0 is the stopped state: the clock stays at 0.0 and the root has no first child.
    EXPECT_EQ(pBook->GetRunState(), 0);
    EXPECT_EQ(pBook->GetClock(), 0.0);
    ASSERT_TRUE(pBook->GetRoot());
    EXPECT_EQ(pBook->GetRoot()->GetFirstChild(), nullptr);
    EXPECT_EQ(pView->m_pTextRoot, pBook->GetRoot());
    ASSERT_TRUE(pView->m_pCollisionDetector);
    // The detector must be reachable both from the view and through the book's property, and be
    // the book's only behaviour, already running.
    auto* pProp = dynamic_cast<CKTBhvrPtrBhvrProp*>(pBook->GetBookProp(BOOKPROP_COLLISION_DETECTOR));
    ASSERT_TRUE(pProp);
    EXPECT_EQ(pProp->GetValue(), pView->m_pCollisionDetector);
    EXPECT_EQ(pBook->GetBehaviorCount(), 1);
    EXPECT_TRUE(pView->m_pCollisionDetector->IsRunning());

    // The view's path starts as a placeholder name while the document's own path name stays empty,
    // which is how an unnamed scene is told apart.
    EXPECT_EQ(pView->m_strPath, "Untitled.qsd");
    EXPECT_TRUE(m_pApp->m_pDocument->GetPathName().IsEmpty());
    EXPECT_EQ(pBook->GetWindow(), static_cast<CKTWindow*>(pView));
    // The first paint happened: the client rectangle and the back buffer exist.
    ASSERT_TRUE(pView->m_pClientRect);
    // The client rectangle starts at 0,0 and matches the view's current width and height; it
    // exists only after a paint.
    EXPECT_EQ(*pView->m_pClientRect, CRect(0, 0, pView->width(), pView->height()));
    ASSERT_TRUE(pView->GetBackBuffer());
    EXPECT_EQ(pView->GetBackBuffer()->Width(), pView->width());
    // The typing font is the catalogue's first face at 24 points.
    if (CEnumeratedFontFamily* pFamily = pView->m_fonts.GetFamily(0)) {
        // Runs only when the catalogue has a first family; an empty catalogue skips this check and
        // is covered by the next test.
        EXPECT_STREQ(pView->m_logFont.lfFaceName, pFamily->GetFont(0)->GetLogFont()->lfFaceName);
    }
    // The height 240 is the 24-point size times ten.
    EXPECT_EQ(pView->m_logFont.lfHeight, 240);
    // A normal start-up shows no message box or dialog.
    EXPECT_TRUE(m_ui.Calls().empty());
}

// A machine without fonts: creation completes, the typing font stays as constructed.
TEST_F(StartUp, AnEmptyFontCatalogueKeepsTheConstructedTypingFont) {
    // A static hook: it must be set before Start and cleared right after, before any assertion can
    // stop the test, so no later test sees this stack object.
    CNoFontSource none;
    CQuillView::s_pFontSource = &none;
    const BOOL started = Start();
    CQuillView::s_pFontSource = nullptr;
    ASSERT_TRUE(started);
    EXPECT_EQ(View()->m_fonts.GetFamilyCount(), 0);
    EXPECT_EQ(View()->m_logFont.lfHeight, 240);
    // With no family to pick from, the face name keeps its constructed value and creation still
    // builds the menu.
    EXPECT_EQ(View()->m_logFont.lfFaceName[0], '\0');
    EXPECT_NE(View()->m_pMenu, nullptr);
}

// Each row gives the arguments and the expected command, file, splash flag and settings file.
TEST(CommandLine, FileAndFlags) {
    struct Case {
        std::vector<std::string> args;
        CQuillStartup::Command command;
        std::string file;
        bool splash;
        std::string settings;
    } cases[] = {
        {{}, CQuillStartup::Command::FileNew, "", true, ""},
        {{"a.qsd"}, CQuillStartup::Command::FileOpen, "a.qsd", true, ""},
        {{"a.qsd", "b.qsd"}, CQuillStartup::Command::FileOpen, "a.qsd", true, ""},
        // Only '-' starts an option: an absolute path is the document.
        {{"/home/me/a.qsd"}, CQuillStartup::Command::FileOpen, "/home/me/a.qsd", true, ""},
        {{"--unknown", "-x", "/dde", "b.qsd"}, CQuillStartup::Command::FileOpen, "/dde", true, ""},
        {{"-"}, CQuillStartup::Command::FileOpen, "-", true, ""},
        {{"--no-splash", "--settings=/tmp/s.ini"}, CQuillStartup::Command::FileNew, "", false, "/tmp/s.ini"},
        {{"--settings", "/tmp/t.ini", "x.qsd"}, CQuillStartup::Command::FileOpen, "x.qsd", true, "/tmp/t.ini"},
    };
    // FromArguments is a pure function of the list, so every case is parsed independently with no
    // application running.
    for (const Case& c : cases) {
        const CQuillStartup s = CQuillStartup::FromArguments(c.args);
        EXPECT_EQ(s.command, c.command);
        EXPECT_EQ(s.strFileName, c.file);
        EXPECT_EQ(s.bShowSplash, c.splash);
        EXPECT_EQ(s.strSettingsFile, c.settings);
    }
}

// Trace: a, b and c give [c, b, a]; b again moves to the front, giving [b, c, a]; d gives [d, b,
// c, a]; e pushes out the oldest, a, leaving [e, d, b, c].
TEST(RecentFiles, NewestFirstFourAtMostNoDuplicates) {
    CRecentFileList list(4);
    for (const char* p : {"/a.qsd", "/b.qsd", "/c.qsd", "/b.qsd", "/d.qsd", "/e.qsd"}) list.Add(p);
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list[0], "/e.qsd");
    EXPECT_EQ(list[1], "/d.qsd");
    EXPECT_EQ(list[2], "/b.qsd");
    EXPECT_EQ(list[3], "/c.qsd");
}

// The values the view's fields start with, before its window exists.
TEST(ViewConstruction, Defaults) {
    // The document outlives the view built on it inside the inner block.
    CQuillDoc doc;
    {
        // Construction registers the view in g_pView, and leaving the block must clear it again,
        // as the last check shows.
        CQuillView view(&doc, nullptr);
        EXPECT_EQ(g_pView, &view);
        EXPECT_EQ(g_hMidiIn, nullptr);
        EXPECT_EQ(view.m_bModified, 0);
        EXPECT_EQ(view.m_strPath, "Untitled.qsd");
        EXPECT_EQ(view.m_pClientRect, nullptr);
        EXPECT_EQ(view.m_nMouseMode, 0);
        EXPECT_EQ(view.m_rcCanvas, CRect(0, 0, 652, 511));
        EXPECT_EQ(view.m_bStartFullScreen, 0);
        EXPECT_EQ(view.m_ptCaret, CPoint(50, 50));
        EXPECT_TRUE(view.m_selection.IsEmpty());
        // The click age starts at 51 and grows by one on each frame tick, as the tick tests show.
        EXPECT_EQ(view.m_nClickAge, 51);
        EXPECT_EQ(view.m_bCaretHidden, 0);
        EXPECT_EQ(view.m_bCaretShown, 1);
        EXPECT_EQ(view.m_crTypingColor, RGB(0, 0, 0));
        EXPECT_EQ(view.m_nPointSize, 24);
        ASSERT_NE(view.m_pDefaultRenderer, nullptr);
        EXPECT_EQ(view.m_pDefaultRenderer->GetType(), 1);  // the default renderer
        EXPECT_EQ(view.m_strTitle, "Quillstorm!");
        EXPECT_EQ(view.m_bSizeChanged, 0);
        EXPECT_EQ(view.m_bCursorShown, 1);
        EXPECT_EQ(view.m_nLastBehaviorCommand, 0);
        EXPECT_EQ(view.m_bShowHierarchy, 0);
        EXPECT_EQ(view.m_bShowGrid, 0);
        EXPECT_EQ(view.m_nChunkMode, 2);
        EXPECT_EQ(view.m_bSpraying, 0);
        EXPECT_EQ(view.m_fSpraySpeed, 0.1f);
        EXPECT_EQ(view.m_fSprayClock, 0.0f);
        // -1.0 is the idle value of the restart ramp; the explosion test sees it return to -1.0
        // once the restart has happened.
        EXPECT_EQ(view.m_dRestartRamp, -1.0);
        EXPECT_EQ(view.m_dwLastMidiMsg, 0u);
        // Every note starts out not held.
        for (BYTE held : view.m_bNoteHeld) EXPECT_EQ(held, 0);
    }
    EXPECT_EQ(g_pView, nullptr);
}

// ---- the frame tick -------------------------------------------------------------------------------

class Tick : public AppFixture {
protected:
    // Registered for the step and draw events in SetUp and removed in TearDown, so it never
    // outlives its listening.
    CProbe m_probe;
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        // Listens to the three step events and the draw event, so each tick's order can be read
        // from the log.
        for (int ev : {EV_PRESTEP, EV_STEP, EV_POSTSTEP, EV_DRAW}) Book()->AddListener(&m_probe, ev, 0);
    }
    void TearDown() override {
        // Removes repeatedly until RemoveListener reports nothing left, and checks Book() first
        // because the application may already be gone.
        for (int ev : {EV_PRESTEP, EV_STEP, EV_POSTSTEP, EV_DRAW})
            while (Book() && Book()->RemoveListener(&m_probe, ev)) {
            }
        AppFixture::TearDown();
    }
};

TEST_F(Tick, StepsThenAdvancesCountersThenPaintsAtOnce) {
    // (The real timer may have ticked while the window came up: counters are compared with their
    // values before the tick.)
    Book()->SetRunState(1);
    CQuillView* v = View();
    const int age = v->m_nClickAge;
    const float clock = v->m_fSprayClock;
    // One frame tick on a running scene: the book steps (clock 0.0 to 0.01), then the click age
    // and spray clock advance, then the draw event follows in the same call.
    v->OnTimer(CQuillView::kFrameTimerId);
    EXPECT_EQ(m_probe.log, (std::vector<int>{EV_PRESTEP, EV_STEP, EV_POSTSTEP, EV_DRAW}));
    EXPECT_EQ(Book()->GetClock(), 0.01);
    EXPECT_EQ(v->m_nClickAge, age + 1);
    EXPECT_EQ(v->m_fSprayClock, clock + 0.1f);
    v->OnTimer(CQuillView::kFrameTimerId);
    // Compared with two separate float additions of 0.1f, because adding 0.2f once can round
    // differently.
    EXPECT_EQ(v->m_fSprayClock, (clock + 0.1f) + 0.1f);  // summed as floats
}

// Run state 0: the tick sends only the draw event and the book clock stays at 0.0.
TEST_F(Tick, AStoppedSceneOnlyPaints) {
    const int age = View()->m_nClickAge;
    View()->OnTimer(CQuillView::kFrameTimerId);
    EXPECT_EQ(m_probe.log, (std::vector<int>{EV_DRAW}));
    EXPECT_EQ(Book()->GetClock(), 0.0);
    EXPECT_EQ(View()->m_nClickAge, age + 1);  // the view's counters run all the same
}

// Only kFrameTimerId is acted on; any other id leaves the events, the clock, the counters and the
// drawn-frame count as they were.
TEST_F(Tick, OtherTimerIdsChangeNothing) {
    Book()->SetRunState(1);
    CQuillView* v = View();
    const int frames = v->m_nFramesDrawn;
    const int age = v->m_nClickAge;
    const float clock = v->m_fSprayClock;
    for (UINT_PTR id : {0, 1, 68, 70, 1000}) v->OnTimer(id);
    EXPECT_TRUE(m_probe.log.empty());
    EXPECT_EQ(Book()->GetClock(), 0.0);
    EXPECT_EQ(v->m_nClickAge, age);
    EXPECT_EQ(v->m_fSprayClock, clock);
    EXPECT_EQ(v->m_nFramesDrawn, frames);
}

// OnSize drops the client rectangle and the back buffer; until a paint rebuilds them, each tick
// logs the three step events and no draw.
TEST_F(Tick, AfterAResizeTheSceneStepsButNothingIsRedrawnUntilThePaint) {
    Book()->SetRunState(1);
    CQuillView* v = View();
    v->OnSize(0, v->width(), v->height());
    EXPECT_EQ(v->m_pClientRect, nullptr);
    EXPECT_EQ(v->GetBackBuffer(), nullptr);
    v->OnTimer(CQuillView::kFrameTimerId);
    v->OnTimer(CQuillView::kFrameTimerId);
    EXPECT_EQ(m_probe.log, (std::vector<int>{3, 1, 4, 3, 1, 4}));
    v->repaint();  // the window's own paint rebuilds the client rectangle and the back buffer
    ASSERT_NE(v->m_pClientRect, nullptr);
    EXPECT_NE(v->GetBackBuffer(), nullptr);
    m_probe.log.clear();
    v->OnTimer(CQuillView::kFrameTimerId);
    EXPECT_EQ(m_probe.log, (std::vector<int>{3, 1, 4, 0}));
}

// A failed pending load shows one message naming the file, keeps the untitled path and empties the
// request, so the second tick does not retry it.
TEST_F(Tick, APendingLoadIsTriedOnceAndEmptied) {
    CQuillView* v = View();
    Book()->m_strPendingLoad = "nextfile.qsd";  // no such file here
    v->OnTimer(CQuillView::kFrameTimerId);
    EXPECT_TRUE(Book()->m_strPendingLoad.IsEmpty());
    ASSERT_EQ(m_ui.Calls().size(), 1u);
    EXPECT_NE(m_ui.Calls()[0].strText.find("nextfile.qsd"), std::string::npos);
    EXPECT_EQ(v->m_strPath, "Untitled.qsd");
    EXPECT_TRUE(m_pApp->m_pDocument->GetPathName().IsEmpty());
    v->OnTimer(CQuillView::kFrameTimerId);
    EXPECT_EQ(m_ui.Calls().size(), 1u);
}

// While g_bLoading is set, both the timer and the paint do nothing; the flag is cleared before the
// checks so that it is reset even when one fails.
TEST_F(Tick, WhileLoadingATickNeitherStepsNorDraws) {
    Book()->SetRunState(1);
    CQuillView* v = View();
    const int frames = v->m_nFramesDrawn;
    const int age = v->m_nClickAge;
    g_bLoading = 1;
    v->OnTimer(CQuillView::kFrameTimerId);
    v->repaint();
    g_bLoading = 0;
    EXPECT_TRUE(m_probe.log.empty());
    EXPECT_EQ(Book()->GetClock(), 0.0);
    EXPECT_EQ(v->m_nFramesDrawn, frames);
    EXPECT_EQ(v->m_nClickAge, age);
}

// The inner counter makes only the first EV_STEP start a nested tick; that nested tick must log
// nothing and must not step again or advance the click age.
TEST_F(Tick, ATickInsideATickDoesNotStepOrDraw) {
    Book()->SetRunState(1);
    CQuillView* v = View();
    int inner = 0;
    // A modal loop inside the step (as a pending load's message box runs) lets the timer in again.
    m_probe.onEvent = [&](int ev) {
        if (ev == EV_STEP && inner++ == 0) v->OnTimer(CQuillView::kFrameTimerId);
    };
    const int stepped = v->m_nTicksStepped;
    const int age = v->m_nClickAge;
    v->OnTimer(CQuillView::kFrameTimerId);
    EXPECT_EQ(m_probe.log, (std::vector<int>{3, 1, 4, 0}));
    EXPECT_EQ(v->m_nTicksStepped, stepped + 1);
    EXPECT_EQ(v->m_nClickAge, age + 1);
}

// ---- MIDI ----------------------------------------------------------------------------------------

using Midi = AppFixture;

// With zero devices start-up still succeeds, reports on standard error without a dialog, and
// shutting down makes no MIDI call beyond the first count.
TEST_F(Midi, NoDeviceIsNotAnErrorAndClosingMakesNoMidiCall) {
    m_midi.m_nDevices = 0;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Start());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No Midi device found"), std::string::npos);  // any build
    EXPECT_EQ(g_hMidiIn, nullptr);
    EXPECT_TRUE(m_ui.Calls().empty());
    Frame()->DestroyWindow();
    EXPECT_EQ(m_midi.Log(), std::vector<std::string>{"count"});
}

// What standard error says about MIDI at start-up, in every build: the reason there is no device, the
// open error and its reason, or the whole name of the port that is read.
TEST_F(Midi, StandardErrorSaysWhatIsRead) {
    // Longer than thirty-two characters, so the check proves the whole name is printed.
    const std::string kLong = "A keyboard whose port name is longer than thirty-two characters:port 1";
    struct Case {
        const char* name;
        UINT nDevices;
        MMRESULT openResult;
        std::vector<std::string> names;
        std::string status;
        std::string expected;
    } cases[] = {
        {"no device", 0, MMSYSERR_NOERROR, {}, "no JACK MIDI output port", "No Midi device found (no JACK MIDI output port)\n"},
        {"no device, no reason", 0, MMSYSERR_NOERROR, {}, "", "No Midi device found\n"},
        {"the open fails", 1, MMSYSERR_ALLOCATED, {}, "", "Error opening midi device\n"},
        {"the open fails, with a reason", 1, MMSYSERR_ERROR, {},
         "opening the MIDI output port failed: no thread could be started for MIDI input (Resource temporarily unavailable)",
         "Error opening midi device (opening the MIDI output port failed: no thread could be started for MIDI input "
         "(Resource temporarily unavailable))\n"},
        {"started", 2, MMSYSERR_NOERROR, {kLong}, "", "Midi input started (" + kLong + ")\n"},
    };
    // Each case starts its own application and then destroys the frame and resets the application,
    // so the next Start begins with nothing open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_midi.m_nDevices = c.nDevices;
        m_midi.m_openResult = c.openResult;
        m_midi.m_names = c.names;
        m_midi.m_strStatus = c.status;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(Start());
        const std::string text = testing::internal::GetCapturedStderr();
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        Frame()->DestroyWindow();
        m_pApp.reset();
    }
}

// A failed open leaves no handle, and shutting down then makes no stop, reset or close call.
TEST_F(Midi, AnOpenErrorLeavesNoDevice) {
    m_midi.m_nDevices = 1;
    m_midi.m_openResult = MMSYSERR_ALLOCATED;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Start());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error opening midi device\n"), std::string::npos);
    EXPECT_EQ(g_hMidiIn, nullptr);
    Frame()->DestroyWindow();
    EXPECT_EQ(m_midi.Log(), (std::vector<std::string>{"count", "open 0"}));
}

// With two devices only device 0 is opened; the log shows count, open, caps and start in that
// order.
TEST_F(Midi, DeviceZeroOpensAndMessagesArriveOnTheGuiThreadInOrder) {
    m_midi.m_nDevices = 2;
    ASSERT_TRUE(Start());
    ASSERT_NE(g_hMidiIn, nullptr);
    EXPECT_EQ(m_midi.Log(), (std::vector<std::string>{"count", "open 0", "caps 0", "start"}));

    std::vector<DWORD> got;
    const std::thread::id gui = std::this_thread::get_id();
    bool onGui = true;
    // Records each message and whether every one ran on the thread that started the test.
    View()->m_onMidiMessage = [&](DWORD m) {
        got.push_back(m);
        onGui = onGui && std::this_thread::get_id() == gui;
    };
    // Sends 100 note-on messages from another thread; after the join, events are pumped at most
    // 100 times until all have arrived.
    std::thread driver([&] {
        for (int note = 0; note < 100; ++note) m_midi.Send({0x90, static_cast<unsigned char>(note), 100});
    });
    driver.join();
    for (int i = 0; i < 100 && got.size() < 100; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(got.size(), 100u);
    // The message packs status, note and velocity from the low byte up: note 5 at velocity 100
    // (0x64) gives 0x00640590.
    for (int note = 0; note < 100; ++note) EXPECT_EQ(got[note], 0x00640090u | static_cast<DWORD>(note) << 8);
    EXPECT_TRUE(onGui);

    // While a document loads, messages are dropped.
    g_bLoading = 1;
    // Sent while g_bLoading is set, so it is dropped and the count stays at 100.
    m_midi.Send({0x80, 1, 0});
    QCoreApplication::processEvents();
    g_bLoading = 0;
    EXPECT_EQ(got.size(), 100u);

    // Shut-down: the callback goes first, then stop, reset, close; nothing arrives afterwards.
    m_midi.ClearLog();
    // Destroying the frame stops, resets and closes the input in that order and clears both
    // globals.
    Frame()->DestroyWindow();
    EXPECT_EQ(m_midi.Log(), (std::vector<std::string>{"stop", "reset", "close"}));
    EXPECT_EQ(g_hMidiIn, nullptr);
    EXPECT_EQ(g_pView, nullptr);
}

}  // namespace
