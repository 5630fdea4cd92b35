// The renderer dialogs (templates, exchange order, ranges and messages), the softtype commands and the
// renderer parameter editor, with scripted dialogs; and the same dialogs shown by Qt (offscreen).
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appfixture.h"
#include "kinetype/kttesthelp.h"
#include "kinetype/ktbook.h"
#include "kinetype/ktcellmaskrenderer.h"
#include "kinetype/ktglobals.h"
#include "kinetype/ktglyph.h"
#include "kinetype/ktpassage.h"
#include "kinetype/kterclay.h"
#include "kinetype/ktercolorstatic.h"
#include "kinetype/kterdefault.h"
#include "kinetype/kterdrift.h"
#include "kinetype/ktererodeedge.h"
#include "kinetype/ktererosion.h"
#include "kinetype/kterlens.h"
#include "kinetype/kterparticle.h"
#include "kinetype/kterpull.h"
#include "kinetype/kterpulse.h"
#include "kinetype/ktersplatter.h"
#include "kinetype/ktertest.h"
#include "kinetype/ktertrail.h"
#include "kinetype/ktertransparent.h"
#include "kinetype/kttext.h"
#include "kinetype/ktword.h"
#include "pumenu/commandids.h"
#include "quillstorm/colorstaticerdialog.h"
#include "quillstorm/disintegrateerdialog.h"
#include "quillstorm/drifterdialog.h"
#include "quillstorm/lenserdialog.h"
#include "quillstorm/pullerdialog.h"
#include "quillstorm/pulseerdialog.h"
#include "quillstorm/transparentfontdialog.h"
#include "scopedqtui.h"

namespace {

using Floats = std::vector<float>;

// ---- the dialogs' templates ----------------------------------------------------------------------

struct DialogSpec {
    // Used both as the trace label and, in the Qt test, to find the one dialog that has a group
    // box ("colour static").
    const char* name;
    // Builds a fresh dialog on each call, so no typed text or result carries over from one check
    // to the next.
    std::function<std::unique_ptr<ui::CParamDialog>()> make;
    UINT nTemplate;
    const char* title;
    // Pairs of edit control id and the label text expected beside it. The order is only the order
    // of the checks, not the exchange order.
    std::vector<std::pair<int, const char*>> labels;  // control id, its label
    // On OK the fields are checked in this order and checking stops at the first refusal. So this
    // order decides which message appears and which field gets the focus.
    std::vector<int> exchange;                          // control ids in exchange order
    // Runs parallel to exchange: entry i is the [min, max] of field exchange[i].
    std::vector<std::pair<double, double>> ranges;      // in exchange order
};

// Lets each dialog class serve as the factory in a DialogSpec, since the instantiated function
// converts to the std::function.
template <class D>
std::unique_ptr<ui::CParamDialog> Make() {
    return std::make_unique<D>();
}

// A function-local static, built once on the first call. Its entry order is relied on by the enum
// in the exchange test, which indexes into it.
const std::vector<DialogSpec>& Specs() {
    static const std::vector<DialogSpec> specs = {
        {"colour static", Make<CColorStaticERDialog>, 154, "Set Color Static/Trail Parameters",
         {{1024, "Radius"}, {1026, "Spacing"}, {1025, "Speed"}}, {1024, 1026, 1025},
         {{0, 1e6}, {0, 1e6}, {0, 1e6}}},
        {"disintegrate", Make<CDisintegrateERDialog>, 148, "Set Disintegration/Erosion Parameters",
         {{1014, "MouseOver"}, {1015, "MouseOutside"}}, {1014, 1015}, {{-1, 1}, {-1, 1}}},
        {"drift", Make<CDriftERDialog>, 153, "Set Drift Parameters",
         {{1015, "Friction (0-1)"}, {1013, "Mouse Falloff"}, {1012, "Mouse Strength"}, {1014, "Origin Strength"}},
         {1015, 1013, 1012, 1014}, {{0, 1}, {-1e6, 1e6}, {-1e6, 1e6}, {-1e6, 1e6}}},
        {"lens", Make<CLensERDialog>, 147, "Set Lehs Parameters", {{1013, "Magnification"}, {1009, "Falloff"}},
         {1013, 1009}, {{-1e6, 1e6}, {-1e6, 1e6}}},
        {"pull", Make<CPullERDialog>, 146, "Set Pull/Clay Parameters",
         {{1013, "Mouse Falloff"}, {1012, "Mouse Strength"}, {1014, "Origin Strength"}}, {1013, 1012, 1014},
         {{-1e6, 1e6}, {-1e6, 1e6}, {-1e6, 1e6}}},
        {"pulse", Make<CPulseERDialog>, 145, "Set Pulse Parameters",
         {{1010, "Distortion Factor"}, {1009, "Period"}, {1008, "Scale"}}, {1010, 1009, 1008},
         {{-1e6, 1e6}, {1e-07, 1e6}, {-1e6, 1e6}}},
        {"transparent", Make<CTransparentFontDialog>, 171, "Set Transparency Parameters",
         {{1014, "MouseOver"}, {1015, "MouseOutside"}, {1016, "Transparency"}}, {1014, 1015, 1016},
         {{-1, 1}, {-1, 1}, {0, 1}}},
    };
    return specs;
}

// For every dialog, checks the template id, title, labelled edits and exchanged fields against its
// spec. It then checks the one group box of the colour static dialog.
TEST(RendererDialogs, TemplatesTitlesLabelsExchangeOrderAndRanges) {
    for (const DialogSpec& s : Specs()) {
        SCOPED_TRACE(s.name);
        std::unique_ptr<ui::CParamDialog> d = s.make();
        EXPECT_EQ(d->GetTemplateId(), s.nTemplate);
        EXPECT_EQ(d->GetTitle(), s.title);
        for (const auto& [id, label] : s.labels) {
            // ASSERT so that the next line never dereferences a missing control.
            ASSERT_NE(d->GetDlgItem(id), nullptr) << id;
            EXPECT_EQ(d->GetDlgItem(id)->type, ui::ControlType::Edit);
            EXPECT_EQ(LabelOf(*d, id), label);
        }
        // ASSERT so that indexing s.exchange and s.ranges below stays in bounds.
        ASSERT_EQ(d->GetFields().size(), s.exchange.size());
        for (size_t i = 0; i < s.exchange.size(); ++i) {
            const ui::DialogField& f = d->GetFields()[i];
            EXPECT_EQ(f.nId, s.exchange[i]);
            EXPECT_EQ(f.kind, ui::DialogField::Kind::Float);
            EXPECT_TRUE(f.bRange);
            // Both sides are narrowed to float. The check then passes whether the dialog keeps a
            // bound as a double or as the float nearest it, since 1e-07 is exact in neither.
            EXPECT_EQ(static_cast<float>(f.dMin), static_cast<float>(s.ranges[i].first));
            EXPECT_EQ(static_cast<float>(f.dMax), static_cast<float>(s.ranges[i].second));
        }
    }
    // Speed and Spacing sit in the group box "Sine Wave Oscillation", Radius outside it.
    CColorStaticERDialog d;
    // nGroup is an index into this control list, and -1 means the control sits in no group.
    const auto& c = d.GetControls();
    for (int id : {1025, 1026}) {
        const int g = d.GetDlgItem(id)->nGroup;
        ASSERT_GE(g, 0);
        EXPECT_EQ(c[static_cast<size_t>(g)].type, ui::ControlType::GroupBox);
        EXPECT_EQ(c[static_cast<size_t>(g)].strText, "Sine Wave Oscillation");
    }
    EXPECT_EQ(d.GetDlgItem(1024)->nGroup, -1);
}

// ---- exchange: bounds, bad text, the first failing field, the focus ---------------------------------

struct Typed {
    // One edit's id and the raw text typed into it, before any parsing.
    int id;
    const char* text;
};

struct ExchangeCase {
    // Must follow the order of Specs(); the enum below mirrors it.
    int dialog;                  // index into Specs()
    std::vector<Typed> typed;    // over valid values
    // Expected text of the one message box shown when OK is refused.
    const char* message;         // NULL: OK closes
    // Read only when a message is expected; the cases that close use 0.
    int focus;                   // the field with the focus after a refusal
};

// Every field valid first (0.5 lies in every range), then the typed texts, then OK.
TEST(RendererDialogs, ExchangeChecksEachFieldInOrderWithTheClassLibrarysMessages) {
    // Values 0 to 6 match the entries of Specs() in order.
    enum { COLOR, DISINTEGRATE, DRIFT, LENS, PULL, PULSE, TRANSPARENT };
    // Expected for any text that does not parse as a finite decimal number: empty text, letters,
    // trailing junk, nan, inf and hex all get it.
    const char* kNumber = "Please enter a number.";
    // Example: in the first DRIFT refusal, 1012 holds "abc" but friction 1015 holds "1.5".
    // Friction comes first in exchange order, so its range message wins and the bad strength is
    // never reached.
    const ExchangeCase cases[] = {
        {PULSE, {{1009, "1e-07"}}, nullptr, 0},
        {PULSE, {{1009, "0"}}, "Please enter a number between 1e-07 and 1e+06.", 1009},
        {PULSE, {{1009, "9e-08"}}, "Please enter a number between 1e-07 and 1e+06.", 1009},
        {PULSE, {{1009, "1000000"}}, nullptr, 0},
        {PULSE, {{1009, "1000001"}}, "Please enter a number between 1e-07 and 1e+06.", 1009},
        {PULSE, {{1009, "1e39"}}, "Please enter a number between 1e-07 and 1e+06.", 1009},
        {PULSE, {{1009, ""}}, kNumber, 1009},
        {PULSE, {{1009, "abc"}}, kNumber, 1009},
        {PULSE, {{1009, "1.5x"}}, kNumber, 1009},
        {PULSE, {{1009, "nan"}}, kNumber, 1009},
        {PULSE, {{1009, "inf"}}, kNumber, 1009},
        {PULSE, {{1009, "0x1E"}}, kNumber, 1009},
        {PULSE, {{1008, "-1000000"}, {1010, "1000000"}}, nullptr, 0},
        {PULSE, {{1008, "abc"}, {1010, "abc"}}, kNumber, 1010},  // distortion comes first
        {DISINTEGRATE, {{1014, "-1"}, {1015, "1"}}, nullptr, 0},
        {DISINTEGRATE, {{1014, "5"}}, "Please enter a number between -1 and 1.", 1014},
        {DISINTEGRATE, {{1015, "-1.0000001"}}, "Please enter a number between -1 and 1.", 1015},
        {TRANSPARENT, {{1016, "0"}}, nullptr, 0},
        {TRANSPARENT, {{1016, "1.01"}}, "Please enter a number between 0 and 1.", 1016},
        {TRANSPARENT, {{1014, "x"}, {1016, "2"}}, kNumber, 1014},
        {COLOR, {{1024, "0"}, {1025, "1000000"}, {1026, "0"}}, nullptr, 0},
        {COLOR, {{1024, "-0.001"}}, "Please enter a number between 0 and 1e+06.", 1024},
        {COLOR, {{1025, "x"}, {1026, "y"}}, kNumber, 1026},  // Spacing before Speed
        {DRIFT, {{1015, "1"}}, nullptr, 0},
        {DRIFT, {{1012, "abc"}, {1015, "1.5"}}, "Please enter a number between 0 and 1.", 1015},
        {DRIFT, {{1012, "abc"}, {1013, "-1000001"}}, "Please enter a number between -1e+06 and 1e+06.", 1013},
        {LENS, {{1013, "-1000000"}, {1009, "1e+06"}}, nullptr, 0},
        {LENS, {{1013, "-1000001"}}, "Please enter a number between -1e+06 and 1e+06.", 1013},
        {PULL, {{1012, "q"}, {1013, "w"}, {1014, "e"}}, kNumber, 1013},  // falloff, strength, origin
    };
    // Each case gets its own scripted services and a new dialog, so only its own message boxes are
    // counted.
    for (const ExchangeCase& c : cases) {
        const DialogSpec& spec = Specs()[static_cast<size_t>(c.dialog)];
        // Builds a trace such as "pulse: 1009='0'" so a failure names the dialog and every typed
        // text.
        std::string trace = std::string(spec.name) + ":";
        for (const Typed& t : c.typed) trace += " " + std::to_string(t.id) + "='" + t.text + "'";
        SCOPED_TRACE(trace);
        ui::CScriptedUIServices script;
        std::unique_ptr<ui::CParamDialog> d = spec.make();
        // The edits are filled from the members when the modal starts, as the period text read
        // right after StartModal in the next test shows. The texts are therefore typed only
        // afterwards.
        d->StartModal();
        // 0.5 lies inside every range in the table. Only the texts typed next can cause a refusal.
        for (int id : spec.exchange) ASSERT_TRUE(d->TypeText(id, "0.5"));
        for (const Typed& t : c.typed) ASSERT_TRUE(d->TypeText(t.id, t.text));
        // OK runs the exchange: every field is parsed and range-checked in exchange order.
        d->ClickButton(IDOK);
        // A case expecting no message must close with IDOK and raise no message box at all.
        if (!c.message) {
            EXPECT_EQ(d->GetResult(), IDOK);
            EXPECT_TRUE(script.Calls().empty());
            continue;
        }
        // A refusal leaves the dialog open so the user can correct the field.
        EXPECT_FALSE(d->IsEnded());
        // Exactly one message: the exchange stops at the first bad field and does not report later
        // ones.
        ASSERT_EQ(script.Calls().size(), 1u);
        EXPECT_EQ(script.Calls()[0].strText, c.message);
        // The focus moves to the refused field, so a later bad field never takes it.
        EXPECT_EQ(d->GetFocusId(), c.focus);
    }
}

// Checks that an unedited dialog closed with OK leaves every float member unchanged, bit for bit.
TEST(RendererDialogs, OkWithoutAnEditGivesBackEveryFloatExactly) {
    // Floats that "%.6g" would round: each field shows enough digits to read back the same float.
    ui::CScriptedUIServices script;
    CPulseERDialog d;
    // A float just above 0.1f that six significant digits could not tell apart from its
    // neighbours.
    d.m_fDistortion = 0.1f + 1e-8f;
    // The nearest float to one third is shown as "0.33333334", which reads back to the same float.
    // "0.333333" would read back as a different float, about 3e-7 away.
    d.m_fPeriod = 1.0f / 3.0f;
    // The nearest float is 123456.7890625, and six significant digits would show "123457".
    d.m_fScale = 123456.789f;
    // Captured before the modal, so the checks compare against the exact starting bits rather than
    // recomputed expressions.
    const float distortion = d.m_fDistortion, period = d.m_fPeriod, scale = d.m_fScale;
    d.StartModal();
    EXPECT_EQ(d.GetDlgItemText(1009), "0.33333334");
    d.ClickButton(IDOK);
    ASSERT_EQ(d.GetResult(), IDOK);
    EXPECT_EQ(d.m_fDistortion, distortion);
    EXPECT_EQ(d.m_fPeriod, period);
    EXPECT_EQ(d.m_fScale, scale);
    // The lower bound itself passes unedited.
    d.m_fPeriod = 1e-07f;
    d.StartModal();
    d.ClickButton(IDOK);
    EXPECT_EQ(d.GetResult(), IDOK);
    EXPECT_EQ(d.m_fPeriod, 1e-07f);
}

// ---- the softtype commands and the editor, in a started program -------------------------------------

// How the tests read and write a renderer's parameters (independently of the view's code).
struct ClassParams {
    std::function<Floats(CKTElementRenderer*)> read;
    std::function<void(CKTElementRenderer*, const Floats&)> write;
};

// Order: mouse strength, mouse falloff, origin strength. Shared by pull, clay and the first three
// drift values.
template <class R>
ClassParams MouseOrigin() {
    return {[](CKTElementRenderer* p) {
                auto* r = static_cast<R*>(p);
                return Floats{r->m_fMouseStrength, r->m_fMouseFalloff, r->m_fOriginStrength};
            },
            [](CKTElementRenderer* p, const Floats& v) {
                auto* r = static_cast<R*>(p);
                r->m_fMouseStrength = v[0];
                r->m_fMouseFalloff = v[1];
                r->m_fOriginStrength = v[2];
            }};
}

// Goes through the renderer's getters and setters rather than its fields. The editor test's
// bCopiesFollow flag relies on that difference.
ClassParams Rates() {
    return {[](CKTElementRenderer* p) {
                auto* r = static_cast<CKTTrackingMaskRenderer*>(p);
                return Floats{r->GetMouseOverRate(), r->GetMouseOutsideRate()};
            },
            [](CKTElementRenderer* p, const Floats& v) {
                auto* r = static_cast<CKTTrackingMaskRenderer*>(p);
                r->SetMouseOverRate(v[0]);
                r->SetMouseOutsideRate(v[1]);
            }};
}

// Order: radius, speed, spacing. This differs from the dialog's exchange order (1024, 1026, 1025)
// but matches the controls listed in SoftTypeCases.
ClassParams Cells() {
    return {[](CKTElementRenderer* p) {
                auto* r = static_cast<CKTCellMaskRenderer*>(p);
                return Floats{r->m_fRadius, r->m_fSpeed, r->m_fSpacing};
            },
            [](CKTElementRenderer* p, const Floats& v) {
                auto* r = static_cast<CKTCellMaskRenderer*>(p);
                r->m_fRadius = v[0];
                r->m_fSpeed = v[1];
                r->m_fSpacing = v[2];
            }};
}

// Order: magnification, then falloff, matching controls 1013 and 1009.
ClassParams LensParams() {
    return {[](CKTElementRenderer* p) {
                auto* r = static_cast<CKTERLens*>(p);
                return Floats{r->m_fMagnification, r->m_fFalloff};
            },
            [](CKTElementRenderer* p, const Floats& v) {
                auto* r = static_cast<CKTERLens*>(p);
                r->m_fMagnification = v[0];
                r->m_fFalloff = v[1];
            }};
}

// Order: period, scale, distortion, matching controls 1009, 1008 and 1010.
ClassParams PulseParams() {
    return {[](CKTElementRenderer* p) {
                auto* r = static_cast<CKTERPulse*>(p);
                return Floats{r->m_fPeriod, r->m_fScale, r->m_fDistortion};
            },
            [](CKTElementRenderer* p, const Floats& v) {
                auto* r = static_cast<CKTERPulse*>(p);
                r->m_fPeriod = v[0];
                r->m_fScale = v[1];
                r->m_fDistortion = v[2];
            }};
}

// Extends the three mouse/origin values with friction at index 3, so the vector written must hold
// four values.
ClassParams DriftParams() {
    ClassParams base = MouseOrigin<CKTERDrift>();
    // base is captured by value, so the returned lambdas stay usable after this function's local
    // is gone.
    return {[base](CKTElementRenderer* p) {
                Floats v = base.read(p);
                v.push_back(static_cast<CKTERDrift*>(p)->m_fFriction);
                return v;
            },
            [base](CKTElementRenderer* p, const Floats& v) {
                base.write(p, v);
                static_cast<CKTERDrift*>(p)->m_fFriction = v[3];
            }};
}

// The two rates, then the transparency at index 2, written through the renderer's setter.
ClassParams TransparentParams() {
    ClassParams base = Rates();
    return {[base](CKTElementRenderer* p) {
                Floats v = base.read(p);
                v.push_back(static_cast<CKTERTransparent*>(p)->GetTransparency());
                return v;
            },
            [base](CKTElementRenderer* p, const Floats& v) {
                base.write(p, v);
                static_cast<CKTERTransparent*>(p)->SetTransparency(v[2]);
            }};
}

// For commands without a dialog: read yields an empty vector, which equals Head(anything, 0).
ClassParams NoParams() {
    return {[](CKTElementRenderer*) { return Floats{}; }, [](CKTElementRenderer*, const Floats&) {}};
}

struct SoftTypeCase {
    // The command id passed to ExecuteCommand.
    UINT nId;
    // The runtime class the command's prototype renderer must have.
    const CRuntimeClass* pClass;
    const char* title;                          // NULL: no dialog
    // Index i of controls, defaults and the params order, and of the k*Texts arrays, all refer to
    // the same parameter.
    std::vector<int> controls;                  // the dialog's fields, in the order of the defaults
    // Pointers to the view's float members, so the tests can set and read them for any case
    // generically.
    std::vector<float CQuillView::*> defaults;  // the view's defaults
    ClassParams params;                         // the renderer's parameters, in the same order
};

// Returned by value, so each test gets its own copy. Disintegrate builds a CKTERSplatter, and
// erode edge reuses the disintegrate defaults.
std::vector<SoftTypeCase> SoftTypeCases() {
    using V = CQuillView;
    return {
        {ID_SOFTTYPE_DEFAULT, RUNTIME_CLASS(CKTERDefault), nullptr, {}, {}, NoParams()},
        {ID_SOFTTYPE_PARTICLE, RUNTIME_CLASS(CKTERParticle), nullptr, {}, {}, NoParams()},
        {ID_SOFTTYPE_LENS, RUNTIME_CLASS(CKTERLens), "Set Lehs Parameters", {1013, 1009},
         {&V::m_fLensMagnification, &V::m_fLensFalloff}, LensParams()},
        {ID_SOFTTYPE_PULL, RUNTIME_CLASS(CKTERPull), "Set Pull/Clay Parameters", {1012, 1013, 1014},
         {&V::m_fPullMouseStrength, &V::m_fPullMouseFalloff, &V::m_fPullOriginStrength}, MouseOrigin<CKTERPull>()},
        {ID_SOFTTYPE_PULSE, RUNTIME_CLASS(CKTERPulse), "Set Pulse Parameters", {1009, 1008, 1010},
         {&V::m_fPulsePeriod, &V::m_fPulseScale, &V::m_fPulseDistortion}, PulseParams()},
        {ID_SOFTTYPE_DISINTEGRATE, RUNTIME_CLASS(CKTERSplatter), "Set Disintegration/Erosion Parameters", {1014, 1015},
         {&V::m_fDisintegrateMouseOver, &V::m_fDisintegrateMouseOutside}, Rates()},
        {ID_SOFTTYPE_EROSION, RUNTIME_CLASS(CKTERErosion), "Set Disintegration/Erosion Parameters", {1014, 1015},
         {&V::m_fErosionMouseOver, &V::m_fErosionMouseOutside}, Rates()},
        {ID_SOFTTYPE_CLAY, RUNTIME_CLASS(CKTERClay), "Set Pull/Clay Parameters", {1012, 1013, 1014},
         {&V::m_fClayMouseStrength, &V::m_fClayMouseFalloff, &V::m_fClayOriginStrength}, MouseOrigin<CKTERClay>()},
        {ID_SOFTTYPE_DRIFT, RUNTIME_CLASS(CKTERDrift), "Set Drift Parameters", {1012, 1013, 1014, 1015},
         {&V::m_fDriftMouseStrength, &V::m_fDriftMouseFalloff, &V::m_fDriftOriginStrength, &V::m_fDriftFriction},
         DriftParams()},
        {ID_SOFTTYPE_ERODE_EDGE, RUNTIME_CLASS(CKTERErodeEdge), "Set Disintegration/Erosion Parameters", {1014, 1015},
         {&V::m_fDisintegrateMouseOver, &V::m_fDisintegrateMouseOutside}, Rates()},
        {ID_SOFTTYPE_COLORSTATIC, RUNTIME_CLASS(CKTERColorStatic), "Set Color Static/Trail Parameters",
         {1024, 1025, 1026}, {&V::m_fColorStaticRadius, &V::m_fColorStaticSpeed, &V::m_fColorStaticSpacing}, Cells()},
        {ID_SOFTTYPE_TRAIL, RUNTIME_CLASS(CKTERTrail), "Set Color Static/Trail Parameters", {1024, 1025, 1026},
         {&V::m_fTrailRadius, &V::m_fTrailSpeed, &V::m_fTrailSpacing}, Cells()},
        {ID_SOFTTYPE_TRANSPARENT, RUNTIME_CLASS(CKTERTransparent), "Set Transparency Parameters", {1014, 1015, 1016},
         {&V::m_fTransparentMouseOver, &V::m_fTransparentMouseOutside, &V::m_fTransparency}, TransparentParams()},
    };
}

// Values inside every field's range, with their texts as the fields show them.
const Floats kDefaults = {0.5f, 0.75f, 0.875f, 0.9375f};
// Every value is a short sum of powers of two, exact as a float, so its shown text has no extra
// digits.
const char* const kDefaultTexts[] = {"0.5", "0.75", "0.875", "0.9375"};
// Values put on selected renderers beforehand. They differ from the defaults and the typed values,
// so each check can tell which source filled a field.
const Floats kSelected = {0.3125f, 0.6875f, 0.8125f, 0.1875f};
const char* const kSelectedTexts[] = {"0.3125", "0.6875", "0.8125", "0.1875"};
// Values typed into the dialogs. They must differ from both sets above so a write is visible.
const Floats kTyped = {0.375f, 0.25f, 0.125f, 0.0625f};
const char* const kTypedTexts[] = {"0.375", "0.25", "0.125", "0.0625"};

// The first n values; n must not exceed v.size(), which is 4 for the arrays above. The cast gives
// the iterator offset a signed type.
Floats Head(const Floats& v, size_t n) { return Floats(v.begin(), v.begin() + static_cast<long>(n)); }

class SoftTypes : public AppFixture {
protected:
    // ASSERT inside SetUp stops the test when the program cannot start or has no view.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(View());
        ui::SetAppTitle("Quillstorm!");
    }

    CQuillView* v() const { return View(); }

    // Replaces the whole selection. The primary element need not be in the list: Select({},
    // pOther) leaves the list empty with pOther as primary.
    void Select(std::initializer_list<CKTElement*> elements, CKTElement* pPrimary) {
        v()->m_selection.RemoveAll();
        for (CKTElement* e : elements) v()->m_selection.AddTail(e);
        v()->m_pSelected = pPrimary;
    }
    // A renderer of the class with the given parameters, on pElement.
    static CKTElementRenderer* Install(CKTElement* pElement, const CRuntimeClass* pClass, const ClassParams& params,
                                       const Floats& values) {
        auto* p = dynamic_cast<CKTElementRenderer*>(pClass->CreateObject());
        params.write(p, values);
        EXPECT_TRUE(pElement->SetRenderer(p, TRUE));
        return p;
    }
    // Writes through the member pointers. values must hold at least as many entries as the case
    // has defaults.
    void SetDefaults(const SoftTypeCase& c, const Floats& values) {
        for (size_t i = 0; i < c.defaults.size(); ++i) v()->*c.defaults[i] = values[i];
    }
    // Reads the case's defaults back from the view, in the case's order.
    Floats Defaults(const SoftTypeCase& c) const {
        Floats out;
        for (auto p : c.defaults) out.push_back(v()->*p);
        return out;
    }
    // Steps the book once so that elements that died are deleted.
    void StepOnce() {
        const int nState = Book()->GetRunState();
        Book()->SetRunState(1);
        Book()->Step();
        Book()->SetRunState(nState);
    }
    // Counts only modal dialogs among the recorded calls; message boxes and other calls are
    // ignored.
    size_t DialogCalls() const {
        size_t n = 0;
        for (const auto& c : m_ui.Calls()) n += c.kind == ui::CScriptedUIServices::Kind::DoModal;
        return n;
    }
};

// Covers a command run with nothing selected. Only the view's defaults and the prototype change.
TEST_F(SoftTypes, NothingSelectedTheDefaultsFillTheDialogAndTheTypedValuesMakeThePrototype) {
    CKTWord* pOther = static_cast<CKTWord*>(AddPassage({"ab"})->GetFirstChild());
    // A particle renderer on the primary element, of a class other than every dialog's, so its
    // values cannot prefill any dialog.
    Install(pOther, RUNTIME_CLASS(CKTERParticle), NoParams(), {});
    for (const SoftTypeCase& c : SoftTypeCases()) {
        SCOPED_TRACE(c.nId);
        // Clear must also drop an answer left unused by a command without a dialog. Otherwise the
        // pending count checked at the end would grow from case to case.
        m_ui.Clear();
        Select({}, pOther);  // the primary element's renderer is of another class (particle)
        // Reset per case so the check below sees only this command's effect on the modified flag.
        v()->m_bModified = 0;
        SetDefaults(c, kDefaults);
        std::vector<std::string> shown;
        std::string title;
        m_ui.AnswerDialog([&](ui::CParamDialog& d) {
            title = d.GetTitle();
            for (size_t i = 0; i < c.controls.size(); ++i) {
                shown.push_back(d.GetDlgItemText(c.controls[i]).str());
                EXPECT_TRUE(d.TypeText(c.controls[i], kTypedTexts[i]));
            }
            return IDOK;
        });
        v()->ExecuteCommand(c.nId, FALSE);  // shown whatever bAsk says
        EXPECT_EQ(DialogCalls(), c.title ? 1u : 0u);
        if (c.title) {
            EXPECT_EQ(title, c.title);
            for (size_t i = 0; i < c.controls.size(); ++i) EXPECT_EQ(shown[i], kDefaultTexts[i]) << i;
        }
        const size_t n = c.defaults.size();
        // The typed values become the view's defaults and also the new prototype's parameters.
        EXPECT_EQ(Defaults(c), Head(kTyped, n));
        ASSERT_NE(v()->m_pDefaultRenderer, nullptr);
        EXPECT_EQ(v()->m_pDefaultRenderer->GetRuntimeClass(), c.pClass);
        EXPECT_EQ(c.params.read(v()->m_pDefaultRenderer), Head(kTyped, n));
        // Nothing in the document changed, so it stays unmodified.
        EXPECT_EQ(v()->m_bModified, 0);
        // The primary element's particle renderer is left alone.
        EXPECT_EQ(pOther->GetRenderer()->GetRuntimeClass(), RUNTIME_CLASS(CKTERParticle));
        // A command without a dialog leaves the scripted answer unused.
        EXPECT_EQ(m_ui.PendingAnswers(), c.title ? 0u : 1u);
    }
}

// Covers a selected word whose renderer has the command's class. Its values fill the dialog,
// become the defaults, and are cloned onto the word and each of its glyphs.
TEST_F(SoftTypes, ASelectedWordOfTheClassFillsTheDialogAndItAndItsGlyphsGetClones) {
    for (const SoftTypeCase& c : SoftTypeCases()) {
        SCOPED_TRACE(c.nId);
        m_ui.Clear();
        // A new passage for each case, so renderers from earlier cases do not interfere.
        CKTWord* pWord = static_cast<CKTWord*>(AddPassage({"abc"})->GetFirstChild());
        Install(pWord, c.pClass, c.params, kSelected);
        Select({pWord}, pWord);
        v()->m_bModified = 0;
        SetDefaults(c, kDefaults);
        std::vector<std::string> shown;
        m_ui.AnswerDialog([&](ui::CParamDialog& d) {
            for (int id : c.controls) shown.push_back(d.GetDlgItemText(id).str());
            // Closing unedited shows the kSelected values flowing through to the defaults and all
            // the renderers.
            return IDOK;  // unedited
        });
        v()->ExecuteCommand(c.nId, TRUE);
        const size_t n = c.defaults.size();
        // shown is empty for commands without a dialog, so only real dialogs are checked here.
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], kSelectedTexts[i]) << i;
        EXPECT_EQ(Defaults(c), Head(kSelected, n));
        EXPECT_EQ(c.params.read(v()->m_pDefaultRenderer), Head(kSelected, n));
        // The selected word's renderers changed, so the document is marked modified.
        EXPECT_EQ(v()->m_bModified, 1);
        // The word's own clone, and one for each glyph.
        CKTElementRenderer* pWordRenderer = pWord->GetRenderer();
        ASSERT_NE(pWordRenderer, nullptr);
        // The word gets its own clone, not the prototype pointer.
        EXPECT_NE(pWordRenderer, v()->m_pDefaultRenderer);
        EXPECT_EQ(pWordRenderer->GetRuntimeClass(), c.pClass);
        EXPECT_EQ(c.params.read(pWordRenderer), Head(kSelected, n));
        for (CKTElement* g = pWord->GetFirstChild(); g; g = g->GetNextSibling()) {
            ASSERT_NE(g->GetRenderer(), nullptr);
            EXPECT_EQ(g->GetRenderer()->GetRuntimeClass(), c.pClass);
            EXPECT_NE(g->GetRenderer(), pWordRenderer);
            EXPECT_EQ(c.params.read(g->GetRenderer()), Head(kSelected, n));
        }
    }
}

TEST_F(SoftTypes, CancelChangesNothing) {
    CKTWord* pWord = static_cast<CKTWord*>(AddPassage({"ab"})->GetFirstChild());
    for (const SoftTypeCase& c : SoftTypeCases()) {
        // Commands without a dialog have nothing to cancel.
        if (!c.title) continue;
        SCOPED_TRACE(c.nId);
        Select({pWord}, pWord);
        v()->m_bModified = 0;
        SetDefaults(c, kDefaults);
        // Pointers are captured before the command, so pointer equality afterwards shows nothing
        // was replaced.
        CKTElementRenderer* pPrototype = v()->m_pDefaultRenderer;
        CKTElementRenderer* pWordRenderer = pWord->GetRenderer();
        m_ui.AnswerDialog([&](ui::CParamDialog& d) {
            for (size_t i = 0; i < c.controls.size(); ++i) d.TypeText(c.controls[i], kTypedTexts[i]);
            return IDCANCEL;
        });
        v()->ExecuteCommand(c.nId, TRUE);
        EXPECT_EQ(Defaults(c), Head(kDefaults, c.defaults.size()));
        EXPECT_EQ(v()->m_pDefaultRenderer, pPrototype);
        EXPECT_EQ(pWord->GetRenderer(), pWordRenderer);
        EXPECT_EQ(v()->m_bModified, 0);
    }
}

TEST_F(SoftTypes, TheViewsOwnDefaultsMakeThePrototypes) {
    // Not the renderers' constructor values: pulse period 30 (10), drift strength 1 (10), trail
    // radius 50 (10), disintegrate 0.2 and -0.02 (-0.1 and 0.2).
    struct Case {
        UINT nId;
        ClassParams params;
        Floats expected;
    } cases[] = {
        {ID_SOFTTYPE_PULSE, PulseParams(), {30.0f, 5.0f, 0.1f}},
        {ID_SOFTTYPE_PULL, MouseOrigin<CKTERPull>(), {400.0f, 25.0f, 2.0f}},
        {ID_SOFTTYPE_LENS, LensParams(), {1.0f, 20.0f}},
        {ID_SOFTTYPE_DISINTEGRATE, Rates(), {0.2f, -0.02f}},
        {ID_SOFTTYPE_ERODE_EDGE, Rates(), {0.2f, -0.02f}},
        {ID_SOFTTYPE_EROSION, Rates(), {0.00001f, 0.02f}},
        {ID_SOFTTYPE_CLAY, MouseOrigin<CKTERClay>(), {10.0f, 10.0f, 0.15f}},
        {ID_SOFTTYPE_DRIFT, DriftParams(), {1.0f, 10.0f, 0.15f, 0.02f}},
        {ID_SOFTTYPE_COLORSTATIC, Cells(), {50.0f, 2.0f, 0.2f}},
        {ID_SOFTTYPE_TRAIL, Cells(), {50.0f, 2.0f, 0.2f}},
        {ID_SOFTTYPE_TRANSPARENT, TransparentParams(), {0.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nId);
        // One OK answer per command. AllScripted at the end checks that every command used its
        // answer.
        m_ui.AnswerDialogOK();
        v()->ExecuteCommand(c.nId, TRUE);
        EXPECT_EQ(c.params.read(v()->m_pDefaultRenderer), c.expected);
    }
    EXPECT_TRUE(m_ui.AllScripted());
}

TEST_F(SoftTypes, NewTextAfterASofttypeUsesThePrototype) {
    m_ui.AnswerDialog([](ui::CParamDialog& d) {
        // Types 2 into magnification (1013); falloff keeps the view's default.
        d.TypeText(1013, "2");
        return IDOK;
    });
    v()->ExecuteCommand(ID_SOFTTYPE_LENS, TRUE);
    // The new glyph's renderer must be a clone of the prototype carrying the typed magnification.
    v()->InsertCharacter('h');
    ASSERT_NE(v()->m_pCurGlyph, nullptr);
    auto* pLens = dynamic_cast<CKTERLens*>(v()->m_pCurGlyph->GetRenderer());
    ASSERT_NE(pLens, nullptr);
    EXPECT_NE(static_cast<CKTElementRenderer*>(pLens), v()->m_pDefaultRenderer);
    EXPECT_EQ(pLens->m_fMagnification, 2.0f);
}

// Lines typed after choosing a softtype: Return puts the caret one line height (the font's ascent
// plus descent) lower, and the next line starts there, in every softtype alike.
TEST_F(SoftTypes, ReturnStartsTheNextLineOneLineHeightLowerInEverySoftType) {
    // The line height is measured with the view's own font on the book's DC. The old font is put
    // back so the DC is left as it was.
    CFont font;
    ASSERT_TRUE(font.CreatePointFontIndirect(&v()->m_logFont));
    CDC* pDC = Book()->GetCurrentDC();
    CFont* pOld = pDC->SelectObject(&font);
    TEXTMETRIC tm{};
    pDC->GetTextMetrics(&tm);
    pDC->SelectObject(pOld);
    const int nLine = tm.tmAscent + tm.tmDescent;
    for (const SoftTypeCase& c : SoftTypeCases()) {
        SCOPED_TRACE(c.nId);
        // With no selection, only the prototype changes.
        Select({}, nullptr);
        // Answers only when the command opens a dialog, so no answer is left over for AllScripted.
        if (c.title) m_ui.AnswerDialogOK();
        v()->ExecuteCommand(c.nId, TRUE);
        // Clearing the current passage, word and glyph makes the next character start a new
        // passage at the caret.
        v()->m_pCurPassage = nullptr;
        v()->m_pCurWord = nullptr;
        v()->m_pCurGlyph = nullptr;
        v()->m_ptCaret = CPoint(30, 60);
        // g and y reach below the baseline; Return must then move the caret down by exactly ascent
        // plus descent.
        for (char ch : std::string("gy\r")) v()->OnChar(static_cast<unsigned char>(ch), 1, 0);
        EXPECT_EQ(v()->m_ptCaret, CPoint(30, 60 + nLine));
        for (char ch : std::string("Hb")) v()->OnChar(static_cast<unsigned char>(ch), 1, 0);
        CKTElement* pPassage = v()->m_pCurPassage;
        ASSERT_NE(pPassage, nullptr);
        ASSERT_EQ(pPassage->GetChildCount(), 3);
        // Example: child 0 is the word "gy", which has no renderer of its own; its first glyph
        // carries the command's class.
        EXPECT_EQ(pPassage->GetChildAt(0)->GetRenderer(), nullptr);
        EXPECT_EQ(pPassage->GetChildAt(0)->GetFirstChild()->GetRenderer()->GetRuntimeClass(), c.pClass);
        EXPECT_EQ(pPassage->GetChildAt(0)->GetAbsolutePoint(), CPoint(30, 60));
        EXPECT_EQ(pPassage->GetChildAt(2)->GetAbsolutePoint(), CPoint(30, 60 + nLine));
        // Pointers are cleared before the step deletes the dead passage, so the view holds none of
        // them when it is freed.
        pPassage->Die(FALSE, FALSE);
        v()->m_pCurPassage = nullptr;
        v()->m_pCurWord = nullptr;
        v()->m_pCurGlyph = nullptr;
        StepOnce();
    }
    EXPECT_TRUE(m_ui.AllScripted());
}

// Covers the selection changing while the dialog is open.
TEST_F(SoftTypes, TheSelectionIsReadAgainAfterTheDialog) {
    CKTPassage* pPassage = AddPassage({"ab", "cd"});
    CKTElement* pDying = pPassage->GetChildAt(0);
    CKTElement* pStaying = pPassage->GetChildAt(1);
    Select({pDying, pStaying}, pDying);
    m_ui.AnswerDialog([&](ui::CParamDialog&) {
        // The primary selected word dies and is deleted while the dialog is open. The command must
        // work from the selection as it stands after the dialog.
        pDying->Die(FALSE, FALSE);
        StepOnce();
        return IDOK;
    });
    v()->ExecuteCommand(ID_SOFTTYPE_PULSE, TRUE);
    // The primary pointer is cleared and only the surviving word stays selected and gets the pulse
    // renderer.
    EXPECT_EQ(v()->m_pSelected, nullptr);
    ASSERT_EQ(v()->m_selection.GetCount(), 1);
    EXPECT_EQ(pStaying->GetRenderer()->GetRuntimeClass(), RUNTIME_CLASS(CKTERPulse));
    EXPECT_EQ(v()->m_bModified, 1);
}

TEST_F(SoftTypes, ACloneThatTheElementRefusesIsFreed) {
    // A bare renderer base (a document may hold one) lets no glyph below it have its own renderer.
    CKTWord* pWord = static_cast<CKTWord*>(AddPassage({"ab"})->GetFirstChild());
    // The bare base renderer on the word is what makes the glyph refuse the clone below.
    ASSERT_TRUE(pWord->SetRenderer(new CKTElementRenderer, TRUE));
    CKTElement* pGlyph = pWord->GetFirstChild();
    CKTElementRenderer* pBefore = pGlyph->GetRenderer();
    Select({pGlyph}, pGlyph);
    m_ui.AnswerDialogOK();
    v()->ExecuteCommand(ID_SOFTTYPE_LENS, TRUE);
    EXPECT_EQ(pGlyph->GetRenderer(), pBefore) << "refused; the sanitizer build checks that the clone was freed";
    // The particle command, which has no dialog, is refused in the same way.
    v()->ExecuteCommand(ID_SOFTTYPE_PARTICLE, TRUE);
    EXPECT_EQ(pGlyph->GetRenderer(), pBefore);
}

// ---- classes and stored type ids that disagree ---------------------------------------------------

// A renderer of the class as a document stores it, with another class's type id.
CKTElementRenderer* LoadWithTypeId(const char* pszClass, int nType, const std::vector<DWORD>& ints, const Floats& stored) {
    kttest::ByteWriter w;
    w.newClass(pszClass).u32(static_cast<DWORD>(nType)).u16(0).u32(0).u32(0).u32(0).u32(0);
    for (DWORD d : ints) w.u32(d);
    for (float f : stored) {
        DWORD d;
        // memcpy is the defined way to take a float's bits into a DWORD; it assumes a 4-byte
        // float.
        std::memcpy(&d, &f, 4);
        w.u32(d);
    }
    // The loading scope lives until the return, so LoadObject runs under KT_FILE_VERSION.
    CKTLoadingScope loading(KT_FILE_VERSION);
    return dynamic_cast<CKTElementRenderer*>(kttest::LoadObject(w.b, RUNTIME_CLASS(CKTElementRenderer)));
}

TEST_F(SoftTypes, DialogsAndPrefillsGoByTheRenderersClassNotItsTypeId) {
    CKTWord* pWord = static_cast<CKTWord*>(AddPassage({"ab"})->GetFirstChild());
    // A lens stored with the pulse's id (5): falloff 7, magnification 3.
    CKTElementRenderer* pLens = LoadWithTypeId("CKTERLens", RENDERER_PULSE, {}, {7.0f, 3.0f});
    ASSERT_NE(pLens, nullptr);
    // The loader keeps the stored type id even though it disagrees with the class.
    ASSERT_EQ(pLens->GetType(), RENDERER_PULSE);
    ASSERT_TRUE(pWord->SetRenderer(pLens, TRUE));
    Select({pWord}, pWord);

    std::vector<std::string> shown;
    // ids is captured by value because the answer runs later, inside the command, after record has
    // returned. shown is taken by reference so the test can read it afterwards.
    auto record = [&](std::vector<int> ids) {
        m_ui.AnswerDialog([&, ids](ui::CParamDialog& d) {
            shown = {d.GetTitle()};
            for (int id : ids) shown.push_back(d.GetDlgItemText(id).str());
            return IDCANCEL;
        });
    };
    record({1009});
    v()->ExecuteCommand(ID_SOFTTYPE_PULSE, TRUE);  // not a pulse: the defaults
    // "30" is the view's own pulse period default, not a value read from the lens.
    EXPECT_EQ(shown, (std::vector<std::string>{"Set Pulse Parameters", "30"}));
    record({1013, 1009});
    v()->ExecuteCommand(ID_SOFTTYPE_LENS, TRUE);  // a lens, whatever its id
    // Shown in control order 1013 and 1009: magnification 3 and falloff 7, the reverse of their
    // stored order.
    EXPECT_EQ(shown, (std::vector<std::string>{"Set Lehs Parameters", "3", "7"}));
    record({1013});
    // The editor also picks the lens dialog from the class, not from the pulse type id.
    v()->EditRendererParameters(pWord->GetRenderer());
    EXPECT_EQ(shown, (std::vector<std::string>{"Set Lehs Parameters", "3"}));

    // A pulse carrying the lens's id (3): the pulse dialog.
    CKTElementRenderer* pPulse = LoadWithTypeId("CKTERPulse", RENDERER_LENS, {0}, {12.0f, 4.0f, 0.5f});
    ASSERT_NE(pPulse, nullptr);
    ASSERT_TRUE(pWord->SetRenderer(pPulse, TRUE));
    record({1009});
    v()->EditRendererParameters(pPulse);
    // "12" is the first stored float, shown as the period in field 1009.
    EXPECT_EQ(shown, (std::vector<std::string>{"Set Pulse Parameters", "12"}));
    // A default renderer with the lens's id opens nothing.
    CKTElementRenderer* pDefault = LoadWithTypeId("CKTERDefault", RENDERER_LENS, {}, {});
    ASSERT_NE(pDefault, nullptr);
    ASSERT_TRUE(pWord->SetRenderer(pDefault, TRUE));
    m_ui.Clear();
    v()->EditRendererParameters(pDefault);
    // A default renderer opens no dialog even when its type id belongs to the lens.
    EXPECT_TRUE(m_ui.Calls().empty());
}

// ---- EditRendererParameters ----------------------------------------------------------------------

TEST_F(SoftTypes, RenderersWithoutADialogOpenNothing) {
    CKTWord* pWord = static_cast<CKTWord*>(AddPassage({"ab"})->GetFirstChild());
    std::vector<std::function<CKTElementRenderer*()>> makers = {
        [] { return new CKTERDefault; }, [] { return new CKTERParticle; }, [] { return new CKTERTest; },
        [] { return new CKTERErodeEdge; }, [] { return new CKTElementRenderer; }};
    // Neither a null renderer nor the default renderer at start opens a dialog.
    v()->EditRendererParameters(nullptr);
    v()->EditRendererParameters(v()->m_pDefaultRenderer);  // the default renderer at start
    for (auto& make : makers) {
        CKTElementRenderer* p = make();
        // Each renderer is put on the word first, so the editor sees it in use.
        ASSERT_TRUE(pWord->SetRenderer(p, TRUE));
        v()->EditRendererParameters(p);
    }
    EXPECT_TRUE(m_ui.Calls().empty());
    // With no dialog shown, the document stays unmodified.
    EXPECT_EQ(v()->m_bModified, 0);
}

TEST_F(SoftTypes, EditingAWordsRendererSetsItsSoftTypesDefaultsAndTheRenderer) {
    struct Case {
        const CRuntimeClass* pClass;
        ClassParams params;
        std::vector<float CQuillView::*> defaults;  // that receive the values
        std::vector<float CQuillView::*> others;    // that must not change
        std::vector<int> controls;
        bool bCopiesFollow;  // setters pass the values on to the glyphs' copies; fields do not
    } cases[] = {
        {RUNTIME_CLASS(CKTERErosion), Rates(), {&CQuillView::m_fErosionMouseOver, &CQuillView::m_fErosionMouseOutside},
         {&CQuillView::m_fDisintegrateMouseOver, &CQuillView::m_fDisintegrateMouseOutside}, {1014, 1015}, true},
        {RUNTIME_CLASS(CKTERSplatter), Rates(),
         {&CQuillView::m_fDisintegrateMouseOver, &CQuillView::m_fDisintegrateMouseOutside},
         {&CQuillView::m_fErosionMouseOver, &CQuillView::m_fErosionMouseOutside}, {1014, 1015}, true},
        {RUNTIME_CLASS(CKTERTransparent), TransparentParams(),
         {&CQuillView::m_fTransparentMouseOver, &CQuillView::m_fTransparentMouseOutside, &CQuillView::m_fTransparency},
         {}, {1014, 1015, 1016}, true},
        {RUNTIME_CLASS(CKTERLens), LensParams(), {&CQuillView::m_fLensMagnification, &CQuillView::m_fLensFalloff}, {},
         {1013, 1009}, false},
        {RUNTIME_CLASS(CKTERClay), MouseOrigin<CKTERClay>(),
         {&CQuillView::m_fClayMouseStrength, &CQuillView::m_fClayMouseFalloff, &CQuillView::m_fClayOriginStrength},
         {&CQuillView::m_fPullMouseStrength, &CQuillView::m_fPullMouseFalloff, &CQuillView::m_fPullOriginStrength},
         {1012, 1013, 1014}, false},
        {RUNTIME_CLASS(CKTERTrail), Cells(),
         {&CQuillView::m_fTrailRadius, &CQuillView::m_fTrailSpeed, &CQuillView::m_fTrailSpacing},
         {&CQuillView::m_fColorStaticRadius, &CQuillView::m_fColorStaticSpeed, &CQuillView::m_fColorStaticSpacing},
         {1024, 1025, 1026}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pClass->m_lpszClassName);
        m_ui.Clear();
        CKTWord* pWord = static_cast<CKTWord*>(AddPassage({"abc"})->GetFirstChild());
        // The word's renderer starts at kSelected, so shown texts tell the renderer's values apart
        // from the defaults.
        CKTElementRenderer* pRenderer = Install(pWord, c.pClass, c.params, kSelected);
        Select({pWord}, pWord);
        v()->m_bModified = 0;
        Floats othersBefore;
        // A snapshot of another softtype's defaults, e.g. disintegrate's when erosion is edited;
        // they share the dialog but must stay unchanged.
        for (auto p : c.others) othersBefore.push_back(v()->*p);
        std::vector<std::string> shown;
        m_ui.AnswerDialog([&](ui::CParamDialog& d) {
            for (size_t i = 0; i < c.controls.size(); ++i) {
                shown.push_back(d.GetDlgItemText(c.controls[i]).str());
                d.TypeText(c.controls[i], kTypedTexts[i]);
            }
            return IDOK;
        });
        // The word's own renderer is passed, not the prototype.
        v()->EditRendererParameters(pRenderer);
        const size_t n = c.controls.size();
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(shown[i], kSelectedTexts[i]);
        Floats defaults;
        for (auto p : c.defaults) defaults.push_back(v()->*p);
        // Only this class's defaults take the typed values.
        EXPECT_EQ(defaults, Head(kTyped, n));
        Floats others;
        for (auto p : c.others) others.push_back(v()->*p);
        EXPECT_EQ(others, othersBefore);
        EXPECT_EQ(pWord->GetRenderer(), pRenderer);
        EXPECT_EQ(c.params.read(pRenderer), Head(kTyped, n));
        for (CKTElement* g = pWord->GetFirstChild(); g; g = g->GetNextSibling())
            EXPECT_EQ(c.params.read(g->GetRenderer()), Head(c.bCopiesFollow ? kTyped : kSelected, n));
        EXPECT_EQ(v()->m_bModified, 1);
        // Editing a word's renderer never makes that class the prototype.
        EXPECT_NE(v()->m_pDefaultRenderer->GetRuntimeClass(), c.pClass) << "the prototype stays";
    }
}

TEST_F(SoftTypes, EditingThePrototypeLeavesTheDocumentUnmodified) {
    m_ui.AnswerDialogOK();
    // Makes a drift prototype to edit.
    v()->ExecuteCommand(ID_SOFTTYPE_DRIFT, TRUE);
    CKTElementRenderer* pPrototype = v()->m_pDefaultRenderer;
    v()->m_bModified = 0;
    m_ui.AnswerDialog([](ui::CParamDialog& d) {
        // 0.02 is the view's drift friction default, given to the prototype by the command.
        EXPECT_EQ(d.GetDlgItemText(1015), "0.02");
        d.TypeText(1015, "0.5");
        return IDOK;
    });
    v()->EditRendererParameters(pPrototype);
    EXPECT_EQ(v()->m_pDefaultRenderer, pPrototype);
    EXPECT_EQ(static_cast<CKTERDrift*>(pPrototype)->m_fFriction, 0.5f);
    EXPECT_EQ(v()->m_fDriftFriction, 0.5f);
    // The prototype belongs to the view rather than to the document, so editing it leaves the
    // modified flag at 0.
    EXPECT_EQ(v()->m_bModified, 0);
}

TEST_F(SoftTypes, CancelInTheEditorChangesNothing) {
    CKTWord* pWord = static_cast<CKTWord*>(AddPassage({"ab"})->GetFirstChild());
    CKTElementRenderer* p = Install(pWord, RUNTIME_CLASS(CKTERPulse), PulseParams(), kSelected);
    m_ui.AnswerDialog([](ui::CParamDialog& d) {
        d.TypeText(1009, "9");
        return IDCANCEL;
    });
    v()->EditRendererParameters(p);
    EXPECT_EQ(PulseParams().read(p), Head(kSelected, 3));
    // 30 is the view's pulse period default, unchanged by a cancelled edit.
    EXPECT_EQ(v()->m_fPulsePeriod, 30.0f);
    EXPECT_EQ(v()->m_bModified, 0);
}

// Ticks run while the editor is open: the renderer may be gone when it closes.
TEST_F(SoftTypes, TheEditorWritesOnlyToARendererThatIsStillThere) {
    struct Case {
        const char* name;
        std::function<void(CKTGlyph*)> meanwhile;  // what happens while the dialog is open
    };
    // Set only by the replacing case and cleared before each case, so the check after the edit
    // runs for that case alone.
    CKTERLens* pReplacement = nullptr;
    const Case cases[] = {
        {"the glyph dies", [this](CKTGlyph* g) {
             g->Die(FALSE, FALSE);
             StepOnce();
         }},
        {"a behaviour replaces the renderer", [&](CKTGlyph* g) {
             pReplacement = new CKTERLens;
             ASSERT_TRUE(g->SetRenderer(pReplacement, TRUE));
         }},
        {"the book is replaced", [this](CKTGlyph*) {
             // Cleared before the book is replaced, so the case starts from an unmodified
             // document.
             v()->m_bModified = 0;
             v()->OnFileNew();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ui.Clear();
        CKTWord* pWord = static_cast<CKTWord*>(AddPassage({"ab"})->GetFirstChild());
        auto* pGlyph = static_cast<CKTGlyph*>(pWord->GetFirstChild());
        CKTElementRenderer* p = Install(pGlyph, RUNTIME_CLASS(CKTERLens), LensParams(), {5.0f, 6.0f});
        Select({pGlyph}, pGlyph);
        v()->m_bModified = 0;
        pReplacement = nullptr;
        m_ui.AnswerDialog([&](ui::CParamDialog& d) {
            c.meanwhile(pGlyph);
            d.TypeText(1013, "2");
            return IDOK;
        });
        v()->EditRendererParameters(p);
        EXPECT_EQ(v()->m_fLensMagnification, 2.0f) << "the defaults take the values";
        // Nothing was written into the document, so it stays unmodified.
        EXPECT_EQ(v()->m_bModified, 0);
        if (pReplacement) {
            EXPECT_EQ(pGlyph->GetRenderer(), pReplacement);
            // The fresh replacement lens is not written, so its magnification is not the typed 2.
            EXPECT_EQ(pReplacement->m_fMagnification, 1.0f);
        }
        // Restored so the next case's check for 2 cannot pass on a value left from this case.
        v()->m_fLensMagnification = 1.0f;
    }
}

TEST_F(SoftTypes, ThePrototypeReplacedWhileItsEditorIsOpenIsLeftAlone) {
    m_ui.AnswerDialogOK();
    v()->ExecuteCommand(ID_SOFTTYPE_LENS, TRUE);
    CKTElementRenderer* pLens = v()->m_pDefaultRenderer;
    m_ui.AnswerDialog([&](ui::CParamDialog& d) {
        v()->ExecuteCommand(ID_SOFTTYPE_PARTICLE, TRUE);  // no dialog: the prototype is replaced at once
        d.TypeText(1013, "4");
        return IDOK;
    });
    v()->EditRendererParameters(pLens);
    // The particle prototype chosen while the editor was open is kept.
    EXPECT_EQ(v()->m_pDefaultRenderer->GetRuntimeClass(), RUNTIME_CLASS(CKTERParticle));
    // The lens defaults still take the typed value.
    EXPECT_EQ(v()->m_fLensMagnification, 4.0f);
}

TEST_F(SoftTypes, TheFrameTimerKeepsTickingWhileAQtDialogIsOpen) {
    // Run state 1 makes the book advance on each frame tick.
    Book()->SetRunState(1);
    int nBefore = 0, nDuring = 0;
    double dBefore = 0.0, dDuring = 0.0;
    // A zero-delay shot runs only once the dialog's modal loop is processing events.
    QTimer::singleShot(0, [&] {
        nBefore = v()->m_nTicksStepped;
        dBefore = Book()->GetClock();
        // Processes events for 200 ms; the frame timer must advance the tick count and the clock
        // meanwhile.
        QTest::qWait(200);
        nDuring = v()->m_nTicksStepped;
        dDuring = Book()->GetClock();
        QWidget* p = QApplication::activeModalWidget();
        ASSERT_NE(p, nullptr);
        // The button named "id2" closes the dialog with IDCANCEL, as the offscreen test below
        // checks.
        p->findChild<QPushButton*>("id2")->click();
    });
    {
        // Real Qt dialogs are used only inside this block; the services are destroyed when the
        // block ends.
        CScopedQtUIServices qt;
        v()->ExecuteCommand(ID_SOFTTYPE_LENS, TRUE);
    }
    EXPECT_GT(nDuring, nBefore);
    EXPECT_GT(dDuring, dBefore);
}

// ---- the Qt dialogs (offscreen) ----------------------------------------------------------------------

class QtRendererDialogs : public ::testing::Test {
protected:
    // Every test in this fixture shows real Qt dialogs through these services, which are destroyed
    // with the fixture.
    CScopedQtUIServices m_services;
};

TEST_F(QtRendererDialogs, EachShowsItsTitleLabelsAndGroupBox) {
    for (const DialogSpec& s : Specs()) {
        SCOPED_TRACE(s.name);
        std::unique_ptr<ui::CParamDialog> d = s.make();
        QString title;
        QStringList labels, groups;
        // Runs inside DoModal's event loop, where the dialog is the active modal widget.
        QTimer::singleShot(0, [&] {
            QWidget* p = QApplication::activeModalWidget();
            ASSERT_NE(p, nullptr);
            title = p->windowTitle();
            for (QLabel* l : p->findChildren<QLabel*>()) labels << l->text();
            for (QGroupBox* g : p->findChildren<QGroupBox*>()) groups << g->title();
            // Edits are found by the object name "id" followed by the control id.
            for (const auto& [id, label] : s.labels) EXPECT_NE(p->findChild<QLineEdit*>(QString("id%1").arg(id)), nullptr);
            p->findChild<QPushButton*>("id2")->click();
        });
        EXPECT_EQ(d->DoModal(), IDCANCEL);
        EXPECT_EQ(title, s.title);
        for (const auto& [id, label] : s.labels) EXPECT_TRUE(labels.contains(label)) << label;
        // The colour static dialog alone has a group box, titled "Sine Wave Oscillation".
        EXPECT_EQ(groups, std::string(s.name) == "colour static" ? QStringList{"Sine Wave Oscillation"} : QStringList{});
    }
}

TEST_F(QtRendererDialogs, AZeroPeriodBringsTheRangeMessageAndTheDialogStaysOpen) {
    CPulseERDialog d;
    d.m_fPeriod = 30.0f;
    QString message;
    bool bOpenAfter = false;
    QTimer::singleShot(0, [&] {
        QWidget* p = QApplication::activeModalWidget();
        ASSERT_NE(p, nullptr);
        // The period edit, named after control id 1009.
        auto* pPeriod = p->findChild<QLineEdit*>("id1009");
        // Types "0" and presses OK, answering the range message. The result records whether the
        // dialog is still open afterwards.
        bOpenAfter = TypeAndPressOKAnsweringTheMessage(p, pPeriod, "0", &message);
        // Selects all first, so "12.5" replaces the refused "0" instead of being appended to it.
        pPeriod->selectAll();
        QTest::keyClicks(pPeriod, "12.5");
        // The button named "id1" gives IDOK; the period is then 12.5, which is inside the range.
        p->findChild<QPushButton*>("id1")->click();
    });
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(message, "Please enter a number between 1e-07 and 1e+06.");
    EXPECT_TRUE(bOpenAfter);
    EXPECT_EQ(d.m_fPeriod, 12.5f);
}

}  // namespace
