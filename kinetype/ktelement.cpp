/*
 * Implements the scene's element tree. Each element keeps a position relative to its parent and a
 * cached absolute position, plus cached bounds, a font, a colour, an optional renderer, behaviour
 * links and property slots. Children form a doubly linked sibling list under a first-child
 * pointer, with a last-child cache found on demand. Every link change makes the moved child's
 * absolute position stale and, through InvalidateBounds, its parent's and ancestors' bounds; both
 * are recomputed lazily on the next read. Death and destruction tell the element's behaviours and
 * the current book (g_pCurrentBook); Die hands the element to that book rather than deleting it.
 */
#include "kinetype/ktelement.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "kinetype/ktbehavior.h"
#include "kinetype/ktbhvrprop.h"
#include "kinetype/ktbook.h"
#include "kinetype/ktelementrenderer.h"
#include "kinetype/ktglobals.h"
#include "kinetype/ktglyph.h"
#include "kinetype/ktpassage.h"
#include "kinetype/kttext.h"
#include "kinetype/ktword.h"
#include "platform/crt/crt.h"

// Registers the class with schema 0, so an archive can create elements from stored class records.
IMPLEMENT_SERIAL(CKTElement, CKTComponent, 0)

uint64_t CKTElement::s_nTreeEdits = 0;
// Each change to parent or sibling links adds one to s_nTreeEdits, and each change to the property
// slots adds one to s_nSlotEdits; neither counter is ever decreased.
uint64_t CKTElement::s_nSlotEdits = 0;

namespace {

// Stored face names hold at most this many characters (the field keeps its terminator).
constexpr int kMaxFaceName = LF_FACESIZE - 1;

// Coordinates from a file may be anything: sums saturate at the int range instead of overflowing.
LONG Saturate(long long v) {
    // Example: a right edge of 2147483000 plus an x of 1000 is 2147484000 as a long long, so the
    // result is INT_MAX.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<LONG>(v);
}

CRect Offset(const CRect& rc, CPoint pt) {
    // Every side is widened to long long before the offset is added, so only the final clamp can
    // change a value.
    return CRect(Saturate(static_cast<long long>(rc.left) + pt.x), Saturate(static_cast<long long>(rc.top) + pt.y),
                 Saturate(static_cast<long long>(rc.right) + pt.x), Saturate(static_cast<long long>(rc.bottom) + pt.y));
}

// A child's rectangle in its parent's coordinates.
CRect ChildRect(CKTElement* pChild) { return Offset(pChild->GetBounds(), pChild->GetPoint()); }

}  // namespace

// The default element has kind 0.
CKTElement::CKTElement() : CKTElement(0) {}

// Bounds and absolute position start stale, so the first GetBounds or GetAbsolutePosition computes
// them. Auto layout starts on.
CKTElement::CKTElement(int nKind)
    : m_bBoundsValid(0),
      m_bAbsPositionValid(0),
      m_bAutoLayout(1),
      m_nKind(nKind),
      m_pParent(nullptr),
      m_pFirstChild(nullptr),
      m_pNextSibling(nullptr),
      m_pPrevSibling(nullptr),
      m_pRenderer(nullptr),
      m_crColor(0),
      m_behaviors(10) {
    // A zeroed font has height 0 and an empty face name.
    std::memset(&m_logFont, 0, sizeof m_logFont);
    // Fills every slot id from 0 to PROP_COUNT-1 with NULL up front, so SetProp accepts those ids
    // on a fresh element.
    m_props.SetSize(PROP_COUNT);
}

CKTElement::~CKTElement() {
    // Detaches this element from a living parent first and marks it as destroying, so a Die or
    // BeginDestruction reached from here does nothing.
    BeginDestruction();

    // The children, first to last. Each is unlinked here (its own detach then finds no parent).
    while (CKTElement* pChild = m_pFirstChild) {
        // The cache could name a child that is about to be deleted, so it is cleared on every
        // step.
        m_pLastChild = nullptr;
        m_pFirstChild = pChild->m_pNextSibling;
        if (m_pFirstChild) m_pFirstChild->m_pPrevSibling = nullptr;
        // With no parent left, the child's own BeginDestruction finds nothing to detach from and
        // does not touch this half-emptied list.
        pChild->m_pParent = nullptr;
        pChild->m_pNextSibling = nullptr;
        pChild->m_pPrevSibling = nullptr;
        s_nTreeEdits++;
        delete pChild;
    }

    // Behaviours and the book hear of the death only after all children are gone.
    TellBehaviorsDying();
    if (g_pCurrentBook) g_pCurrentBook->NotifyElementGone(this);

    // Each slot is set to NULL before its property is deleted, so anything reached while the
    // property is deleted sees an empty slot.
    for (INT_PTR i = 0; i < m_props.GetSize(); i++) {
        CKTBhvrProp* pProp = m_props[i];
        m_props[i] = nullptr;
        delete pProp;
    }
    s_nSlotEdits++;
    // The renderer pointer is cleared before the old renderer is deleted, for the same reason as
    // the slots.
    CKTElementRenderer* pRenderer = m_pRenderer;
    m_pRenderer = nullptr;
    delete pRenderer;
}

// A second call does nothing. A parent that is itself being destroyed is only unlinked from. A
// living parent goes through RemoveChild, which a subclass may override to re-flow.
void CKTElement::BeginDestruction() {
    if (m_bDestroying) return;
    m_bDestroying = 1;
    if (CKTElement* pParent = m_pParent) {
        if (pParent->m_bDestroying)
            pParent->UnlinkChild(this);
        else
            pParent->RemoveChild(this, TRUE);
    }
}

// ---- tree ---------------------------------------------------------------------------------------

BOOL CKTElement::AppendChild(CKTElement* pChild, BOOL bReflow) { return InsertChild(pChild, GetLastChild(), bReflow); }

// A NULL pAfter puts the child at the front of the list.
BOOL CKTElement::PrependChild(CKTElement* pChild, BOOL bReflow) { return InsertChild(pChild, nullptr, bReflow); }

// Changes nothing and returns FALSE when pChild is NULL or still linked, when pAfter belongs to
// another parent, or when pChild is this element or one of its ancestors. bReflow is not used
// here.
BOOL CKTElement::InsertChild(CKTElement* pChild, CKTElement* pAfter, BOOL /*bReflow*/) {
    if (!pChild || pChild->m_pParent || pChild->m_pPrevSibling || pChild->m_pNextSibling) return FALSE;
    if (pAfter && pAfter->m_pParent != this) return FALSE;
    for (const CKTElement* p = this; p; p = p->m_pParent)
        if (p == pChild) return FALSE;  // would make a cycle

    if (pAfter) {
        pChild->m_pPrevSibling = pAfter;
        pChild->m_pNextSibling = pAfter->m_pNextSibling;
        if (pAfter->m_pNextSibling) pAfter->m_pNextSibling->m_pPrevSibling = pChild;
        pAfter->m_pNextSibling = pChild;
    } else {
        pChild->m_pNextSibling = m_pFirstChild;
        if (m_pFirstChild) m_pFirstChild->m_pPrevSibling = pChild;
        m_pFirstChild = pChild;
    }
    pChild->m_pParent = this;
    // The cache changes only when the new child ends the list. A cache that is already set stays
    // correct for an insertion anywhere else.
    if (!pChild->m_pNextSibling) m_pLastChild = pChild;
    s_nTreeEdits++;
    // The child's absolute position now depends on its new parent, and this element's bounds now
    // include the child.
    pChild->InvalidateAbsPosition();
    InvalidateBounds();
    return TRUE;
}

// Refuses anything that is not this element's own child. bReflow is not used here.
BOOL CKTElement::RemoveChild(CKTElement* pChild, BOOL /*bReflow*/) {
    if (!pChild || pChild->m_pParent != this) return FALSE;
    UnlinkChild(pChild);
    return TRUE;
}

void CKTElement::UnlinkChild(CKTElement* pChild) {
    // Expects pChild to be a child of this element, which is not checked here. Example: removing C
    // from A, B, C moves the cache to B before C's links are cleared.
    if (m_pLastChild == pChild) m_pLastChild = pChild->m_pPrevSibling;
    if (pChild->m_pPrevSibling)
        pChild->m_pPrevSibling->m_pNextSibling = pChild->m_pNextSibling;
    else
        m_pFirstChild = pChild->m_pNextSibling;
    if (pChild->m_pNextSibling) pChild->m_pNextSibling->m_pPrevSibling = pChild->m_pPrevSibling;
    pChild->m_pParent = nullptr;
    pChild->m_pPrevSibling = nullptr;
    pChild->m_pNextSibling = nullptr;
    s_nTreeEdits++;
    pChild->InvalidateAbsPosition();
    InvalidateBounds();
}

// Returns the cache when it is set, or NULL when there are no children. Otherwise it walks the
// list once, stores the result and counts each step in s_nLastChildSteps; later calls are constant
// time until the cache is cleared.
CKTElement* CKTElement::GetLastChild() const {
    ASSERT(!m_pLastChild || (m_pLastChild->m_pParent == this && !m_pLastChild->m_pNextSibling));
    if (m_pLastChild || !m_pFirstChild) return m_pLastChild;
    CKTElement* p = m_pFirstChild;
    for (; p->m_pNextSibling; p = p->m_pNextSibling) s_nLastChildSteps++;
    m_pLastChild = p;
    return p;
}

// Walks the whole list, so the cost grows with the number of children.
int CKTElement::GetChildCount() const {
    int n = 0;
    for (const CKTElement* p = m_pFirstChild; p; p = p->m_pNextSibling) n++;
    return n;
}

// Returns NULL for a negative index and for one past the end. Example: with children A and B, i =
// 2 steps A, then B, then NULL.
CKTElement* CKTElement::GetChildAt(int i) const {
    if (i < 0) return nullptr;
    CKTElement* p = m_pFirstChild;
    while (p && i-- > 0) p = p->m_pNextSibling;
    return p;
}

// Kinds are compared as unsigned, so a negative kind ranks above every non-negative one. Example:
// looking for kind 3 from kind 1 descends through first children until it meets kind 3. The walk
// returns NULL when the path would have to go up after going down, or down after going up.
CKTElement* CKTElement::FindRelative(int nKind) {
    const unsigned nWanted = static_cast<unsigned>(nKind);
    int nDirection = 0;  // -1 up, +1 down: a walk that has to turn back finds nothing
    for (CKTElement* p = this; p;) {
        const unsigned nHere = static_cast<unsigned>(p->m_nKind);
        if (nHere == nWanted) return p;
        if (nHere > nWanted) {
            if (nDirection > 0) return nullptr;
            nDirection = -1;
            p = p->m_pParent;
        } else {
            if (nDirection < 0) return nullptr;
            nDirection = 1;
            p = p->m_pFirstChild;
        }
    }
    return nullptr;
}

// Does not delete the element: it unlinks it, optionally lets emptied ancestors (other than
// KIND_TEXT) die too, and then announces the death. The current book's root is never removed.
void CKTElement::Die(BOOL bReflow, BOOL bRemoveEmptyParents) {
    if (m_bDestroying) return;
    CKTBook* pBook = g_pCurrentBook;
    if (pBook && static_cast<CKTElement*>(pBook->GetRoot()) == this) return;  // the book owns its root
    if (CKTElement* pParent = m_pParent) {
        pParent->RemoveChild(this, bReflow);
        if (bRemoveEmptyParents && !pParent->m_pFirstChild && pParent->m_nKind != KIND_TEXT)
            pParent->Die(bReflow, bRemoveEmptyParents);
    }
    AnnounceDeath();
}

// Without a current book, only the behaviours are told; nothing queues the element.
void CKTElement::AnnounceDeath() {
    TellBehaviorsDying();
    if (CKTBook* pBook = g_pCurrentBook) {
        pBook->NotifyElementGone(this);
        pBook->AddMoribund(this);
    }
}

// Word and passage classes (exact class match only) take the fast path below, which moves each
// child once by the sum of shifts its own death would have met. Any other class, or a child
// already being destroyed, goes one by one.
void CKTElement::KillChildren() {
    // The one-by-one deaths: each child's parent re-flows through its (virtual) RemoveChild.
    auto oneByOne = [this] {
        while (CKTElement* pChild = m_pFirstChild) {
            pChild->Die(TRUE, FALSE);
            // Die returns early for a child that is being destroyed or is the book's root. Without
            // this break the loop would spin on that child forever.
            if (m_pFirstChild == pChild) break;  // not removed: being destroyed
        }
    };
    const CRuntimeClass* pClass = GetRuntimeClass();
    const bool bWord = pClass == RUNTIME_CLASS(CKTWord);
    if ((!bWord && pClass != RUNTIME_CLASS(CKTPassage)) || m_bDestroying) return oneByOne();
    // The list is copied before any unlink, because unlinking clears each child's m_pNextSibling.
    std::vector<CKTElement*> children;
    for (CKTElement* p = m_pFirstChild; p; p = p->m_pNextSibling) {
        if (p->m_bDestroying) return oneByOne();  // the loop stops there
        children.push_back(p);
    }

    // The death of child k shifts the children after it by -w(k): a word's all of them, a passage's up
    // to and including the first that starts with a line break. So child k has been shifted, when its
    // turn comes, by the widths since the last break child before it (that one included), in order.
    std::vector<double> line;  // those shifts (nonzero only, as ShiftSiblings skips zero)
    long long nLine = 0;
    unsigned long long nLineAbs = 0;
    std::vector<double> all;  // every shift, for a word's following words
    long long nAll = 0;
    unsigned long long nAllAbs = 0;
    for (CKTElement* pChild : children) {
        // Before the child is unlinked, it gets the shifts that earlier deaths on its line would
        // have given it.
        pChild->MoveByInTurn(line, nLine, nLineAbs);
        UnlinkChild(pChild);
        if (bWord) static_cast<CKTWord*>(this)->InvalidateText();
        const int w = pChild->GetWidth();
        const CPoint pt = pChild->GetPoint();
        // Moves the child by minus its truncated point. Example: x = 12.75 gives pt.x = 12, so x
        // becomes 0.75.
        pChild->MoveBy(CKTVector(-static_cast<double>(pt.x), -static_cast<double>(pt.y), 0.0));
        // A break child clears the line before its own width is added. Example: A (width 10), B (a
        // break, width 5), C: B gets -10, then C gets -5 only.
        if (!bWord && StartsWithBreak(pChild)) {
            line.clear();
            nLine = 0;
            nLineAbs = 0;
        }
        // Zero widths are skipped, matching ShiftSiblings' early return for dx == 0.
        if (w != 0) {
            line.push_back(-static_cast<double>(w));
            nLine -= w;
            nLineAbs += static_cast<unsigned long long>(w < 0 ? -static_cast<long long>(w) : w);
            all.push_back(-static_cast<double>(w));
            nAll -= w;
            nAllAbs += static_cast<unsigned long long>(w < 0 ? -static_cast<long long>(w) : w);
        }
        pChild->AnnounceDeath();
    }
    // Only a word shifts its following siblings, by every width. The first sibling that starts
    // with a break is still moved, and the walk ends there.
    if (!bWord) return;
    for (CKTElement* p = m_pNextSibling; p; p = p->m_pNextSibling) {
        p->MoveByInTurn(all, nAll, nAllAbs);
        if (StartsWithBreak(p)) break;
    }
}

namespace {

// x + d[0] + d[1] + ... added one at a time (each sum rounded), the d whole numbers totalling nTotal,
// their magnitudes nAbsTotal. When x is finite and every partial sum is a multiple of x's finest
// bit (or of 1) small enough to be exact, the one sum x + nTotal is the same number.
double AddInTurn(double x, const std::vector<double>& d, long long nTotal, unsigned long long nAbsTotal) {
    // For inf or NaN, any order of adding finite deltas gives the same result.
    if (!std::isfinite(x)) return x + static_cast<double>(nTotal);
    int nGrid = 0;  // the exponent of the finest bit of every partial sum
    if (x != 0.0) {
        int nExp;
        const double m = std::frexp(std::fabs(x), &nExp);  // x = m 2^nExp, m in [0.5, 1)
        // m lies in [0.5, 1), so m times 2^53 is an exact integer. Example: 12.75 = 51/64 × 2^4;
        // the mantissa is 51 × 2^47, so nGrid = 4 - 53 + 47 = -2.
        const auto nMantissa = static_cast<uint64_t>(std::ldexp(m, 53));
        nGrid = std::min(0, nExp - 53 + std::countr_zero(nMantissa));
    }
    // The deltas are whole numbers, so nGrid is never above 0. Partial sums are multiples of
    // 2^nGrid below 2^(53+nGrid), which fit the 53-bit significand exactly. nTotal is exact too,
    // since |nTotal| ≤ nAbsTotal.
    const double dLimit = std::ldexp(1.0, 52 + nGrid);  // sums below twice this are exact on the grid
    if (std::fabs(x) < dLimit && static_cast<double>(nAbsTotal) < dLimit) return x + static_cast<double>(nTotal);
    // Outside those limits, the deltas are added in order so the rounding matches the one-by-one
    // moves.
    for (double delta : d) x += delta;
    return x;
}

}  // namespace

// Gives the same result as a MoveBy by (delta, 0, 0) for each delta in order, but counts one move.
// An empty list is ignored, just as ShiftSiblings ignores a zero shift.
void CKTElement::MoveByInTurn(const std::vector<double>& deltas, long long nTotal, unsigned long long nAbsTotal) {
    if (deltas.empty()) return;
    s_nMoves++;
    m_vPosition.x = AddInTurn(m_vPosition.x, deltas, nTotal, nAbsTotal);
    m_vAbsPosition.x = AddInTurn(m_vAbsPosition.x, deltas, nTotal, nAbsTotal);
    // What MoveBy by (delta, 0, 0) does besides: y and z gain +0.0, the caches go stale.
    m_vPosition.y += 0.0;
    m_vPosition.z += 0.0;
    m_vAbsPosition.y += 0.0;
    m_vAbsPosition.z += 0.0;
    m_bAbsBoundsValid = 0;
    if (m_pParent) m_pParent->InvalidateBounds();
    for (CKTElement* p = m_pFirstChild; p; p = p->m_pNextSibling) p->InvalidateAbsPosition();
}

void CKTElement::TellBehaviorsDying() {
    if (m_behaviors.IsEmpty()) return;
    // A behaviour's notice detaches it (removing its link) and may detach or delete others: walk a
    // snapshot and tell only those still linked.
    std::vector<CKTBehavior*> snapshot;
    // Each snapshot entry is checked again with HasBehavior, because a notice may unlink later
    // entries; NULL entries are skipped.
    snapshot.reserve(static_cast<size_t>(m_behaviors.GetCount()));
    for (POSITION pos = m_behaviors.GetHeadPosition(); pos;) snapshot.push_back(m_behaviors.GetNext(pos).m_pBehavior);
    for (CKTBehavior* pBehavior : snapshot)
        if (pBehavior && HasBehavior(pBehavior)) pBehavior->OnElementDying(this);
}

// ---- geometry -----------------------------------------------------------------------------------

void CKTElement::MoveBy(CKTVector delta) {
    // The relative and the cached absolute position move by the same delta, so a valid cache stays
    // correct. The parent's bounds and every descendant's absolute position go stale.
    s_nMoves++;
    m_vPosition += delta;
    m_vAbsPosition += delta;
    m_bAbsBoundsValid = 0;
    if (m_pParent) m_pParent->InvalidateBounds();
    for (CKTElement* p = m_pFirstChild; p; p = p->m_pNextSibling) p->InvalidateAbsPosition();
}

CPoint CKTElement::GetPoint() const { return CPoint(TruncToInt(m_vPosition.x), TruncToInt(m_vPosition.y)); }

// A stale position is rebuilt by UpdateAbsPosition, which climbs the parent chain.
CKTVector CKTElement::GetAbsolutePosition() {
    if (!m_bAbsPositionValid) UpdateAbsPosition();
    return m_vAbsPosition;
}

CPoint CKTElement::GetAbsolutePoint() {
    CKTVector v = GetAbsolutePosition();
    return CPoint(TruncToInt(v.x), TruncToInt(v.y));
}

void CKTElement::UpdateAbsPosition() {
    CKTVector vOrigin;
    if (m_pParent) vOrigin = m_pParent->GetAbsolutePosition();
    m_vAbsPosition = vOrigin + m_vPosition;
    m_bAbsPositionValid = 1;
    m_bAbsBoundsValid = 0;
}

// Recurses over the whole subtree, because every descendant's absolute position derives from this
// one.
void CKTElement::InvalidateAbsPosition() {
    m_bAbsPositionValid = 0;
    m_bAbsBoundsValid = 0;
    for (CKTElement* p = m_pFirstChild; p; p = p->m_pNextSibling) p->InvalidateAbsPosition();
}

// The climb stops at the first ancestor already marked stale.
void CKTElement::InvalidateBounds() {
    m_bBoundsValid = 0;
    m_bAbsBoundsValid = 0;
    // Each step clears a flag before it climbs, so even a cyclic parent chain (a file being read)
    // ends.
    for (CKTElement* p = m_pParent; p && p->m_bBoundsValid; p = p->m_pParent) {
        p->m_bBoundsValid = 0;
        p->m_bAbsBoundsValid = 0;
    }
}

CRect CKTElement::GetBounds() {
    if (!m_bBoundsValid) RecalcBounds();
    return m_rcBounds;
}

// Adds the truncated absolute point to the bounds. The flag is set only when both caches are still
// valid after those calls.
CRect CKTElement::MakeAbsoluteBounds() {
    const CRect rc = Offset(GetBounds(), GetAbsolutePoint());
    m_rcAbsBounds = rc;
    m_bAbsBoundsValid = m_bBoundsValid && m_bAbsPositionValid ? 1 : 0;
    return rc;
}

int CKTElement::GetWidth() {
    const CRect rc = GetBounds();
    // Example: left INT_MIN and right 0 give 2147483648, which is clamped to INT_MAX.
    return Saturate(static_cast<long long>(rc.right) - rc.left);
}

int CKTElement::GetHeight() {
    const CRect rc = GetBounds();
    return Saturate(static_cast<long long>(rc.bottom) - rc.top);
}

// The sum is taken in long long, then halved with truncation toward zero. Example: left -3 and
// right 0 give -1.
CPoint CKTElement::GetCenter() {
    const CRect rc = GetAbsoluteBounds();
    return CPoint(static_cast<int>((static_cast<long long>(rc.left) + rc.right) / 2),
                  static_cast<int>((static_cast<long long>(rc.top) + rc.bottom) / 2));
}

// Takes x and y from the centre of the absolute bounds, with z set to 0.
CKTVector CKTElement::GetPositionVector() {
    CPoint pt = GetCenter();
    return CKTVector(pt.x, pt.y, 0.0);
}

void CKTElement::RecalcBounds() { BoundChildren(FALSE); }

// With no counted children, the bounds are (0, 0, 0, 0). In graphic-only mode the first child
// always counts; later children count only when their own first child is a glyph with a printable
// non-space character.
void CKTElement::BoundChildren(BOOL bGraphicWordsOnly) {
    CRect rc(0, 0, 0, 0);
    BOOL bFirst = TRUE;
    for (CKTElement* p = m_pFirstChild; p; p = p->m_pNextSibling) {
        if (!bFirst && bGraphicWordsOnly) {
            const CKTElement* pFirstGlyph = p->m_pFirstChild;
            if (!pFirstGlyph || pFirstGlyph->m_nKind != KIND_GLYPH) continue;
            // The character is cast to unsigned char, so values above 127 reach isgraph as
            // non-negative codes.
            if (!crt::isgraph(static_cast<unsigned char>(static_cast<const CKTGlyph*>(pFirstGlyph)->GetChar())))
                continue;
        }
        const CRect r = ChildRect(p);
        if (bFirst) {
            rc = r;
            bFirst = FALSE;
        } else {
            // A plain minimum and maximum: an empty rectangle still counts (not UnionRect).
            rc.left = std::min(rc.left, r.left);
            rc.top = std::min(rc.top, r.top);
            rc.right = std::max(rc.right, r.right);
            rc.bottom = std::max(rc.bottom, r.bottom);
        }
    }
    m_rcBounds = rc;
    m_bBoundsValid = 1;
    m_bAbsBoundsValid = 0;
}

// Lays out the children first, each chained after its predecessor only when every child has auto
// layout. Example: pPrev at x = 10 with width 30 and this element at 50 gives dx = 30 - 40 = -10,
// so x becomes 40.
void CKTElement::Layout(CKTElement* pPrev) {
    if (m_nKind != KIND_GLYPH) {
        BOOL bAllAuto = TRUE;
        for (const CKTElement* p = m_pFirstChild; p; p = p->m_pNextSibling)
            if (!p->m_bAutoLayout) bAllAuto = FALSE;
        CKTElement* pLast = nullptr;
        for (CKTElement* p = m_pFirstChild; p; p = p->m_pNextSibling) {
            p->Layout(bAllAuto ? pLast : nullptr);
            pLast = p;
        }
    }
    if (pPrev) {
        const double dx = pPrev->GetWidth() - (m_vPosition.x - pPrev->m_vPosition.x);
        MoveBy(CKTVector(dx, 0.0, 0.0));
    }
}

// Moves pFirst and each later sibling. With bStopAtBreak, it stops after the first one that starts
// with a break, and moves that one as well.
void CKTElement::ShiftSiblings(CKTElement* pFirst, double dx, BOOL bStopAtBreak) {
    if (dx == 0.0) return;  // nothing moves
    for (CKTElement* p = pFirst; p; p = p->m_pNextSibling) {
        p->MoveBy(CKTVector(dx, 0.0, 0.0));
        if (bStopAtBreak && StartsWithBreak(p)) break;
    }
}

// A break is a first child that is a glyph holding character 13 (carriage return).
BOOL CKTElement::StartsWithBreak(const CKTElement* pWord) {
    const CKTElement* p = pWord->m_pFirstChild;
    return p && p->m_nKind == KIND_GLYPH && static_cast<const CKTGlyph*>(p)->GetChar() == 13 ? TRUE : FALSE;
}

// ---- appearance ---------------------------------------------------------------------------------

void CKTElement::SetFont(LOGFONT lf) {
    m_logFont = lf;
    m_bAutoLayout = 0;
    ASSERT(!g_pCurrentBook || !g_pCurrentBook->IsDrawing());
    if (m_pRenderer) m_pRenderer->SetFont(lf);
    for (CKTElement* p = m_pFirstChild; p; p = p->m_pNextSibling) {
        const BYTE bAuto = p->m_bAutoLayout;
        p->SetFont(lf);
        p->m_bAutoLayout = bAuto;
    }
    if (m_nKind != KIND_GLYPH) Layout(nullptr);
    InvalidateBounds();
}

void CKTElement::SetFontSize(int nPoints) {
    // Stores tenths of a point, so 12 points gives 120. InstallRenderer divides by 10 to get 12
    // back.
    m_logFont.lfHeight = nPoints * 10;
    m_bAutoLayout = 0;
    for (CKTElement* p = m_pFirstChild; p; p = p->m_pNextSibling) {
        const BYTE bAuto = p->m_bAutoLayout;
        p->SetFontSize(nPoints);
        p->m_bAutoLayout = bAuto;
    }
    if (m_pRenderer) {
        m_pRenderer->SetPointSize(nPoints);
        m_pRenderer->SetFont(m_logFont);
    }
    if (m_nKind != KIND_GLYPH) Layout(nullptr);
    InvalidateBounds();
}

// Colours the whole subtree without a re-layout.
void CKTElement::SetColor(COLORREF cr) {
    m_crColor = cr;
    if (m_pRenderer) m_pRenderer->SetColor(cr);
    for (CKTElement* p = m_pFirstChild; p; p = p->m_pNextSibling) p->SetColor(cr);
}

// ---- renderer -----------------------------------------------------------------------------------

BOOL CKTElement::SetRenderer(CKTElementRenderer* p, BOOL bFlag) { return InstallRenderer(p, bFlag, nullptr); }

// Refuses the renderer when the parent forbids child renderers. Installing the current renderer
// again keeps it; a NULL p removes the old one. The new renderer gets font, size, colour and
// character before SetElement.
BOOL CKTElement::InstallRenderer(CKTElementRenderer* p, BOOL bFlag, const char* pChar) {
    if (m_pParent && !m_pParent->AllowsChildRenderers()) return FALSE;
    if (m_pRenderer != p) {
        CKTElementRenderer* pOld = m_pRenderer;
        m_pRenderer = nullptr;
        delete pOld;
    }
    m_pRenderer = p;
    if (p) {
        p->SetFont(m_logFont);
        p->SetPointSize(m_logFont.lfHeight / 10);
        p->SetColor(m_crColor);
        if (pChar) p->SetChar(*pChar);
        p->SetElement(this, bFlag ? 1 : 0);
    }
    InvalidateBounds();
    return TRUE;
}

// Returns 0 when there is no renderer.
int CKTElement::GetRendererType() const { return m_pRenderer ? m_pRenderer->GetType() : 0; }

// An element without a parent always allows child renderers. Otherwise every ancestor must allow
// them, and this element's own renderer, if it has one, decides.
BOOL CKTElement::AllowsChildRenderers() const {
    if (!m_pParent) return TRUE;
    if (!m_pParent->AllowsChildRenderers()) return FALSE;
    return m_pRenderer ? m_pRenderer->AllowsChildRenderers() : TRUE;
}

// ---- behaviour links ----------------------------------------------------------------------------

BOOL CKTElement::AddBehavior(CKTBehavior* pBehavior, DWORD dwFlag) {
    const CKTBehaviorLink link{pBehavior, dwFlag};
    // A link equal to one already in the list is refused.
    if (m_behaviors.Find(link)) return FALSE;
    m_behaviors.AddTail(link);
    return TRUE;
}

// Removes only the first link to pBehavior.
BOOL CKTElement::RemoveBehavior(CKTBehavior* pBehavior) {
    for (POSITION pos = m_behaviors.GetHeadPosition(); pos;) {
        POSITION cur = pos;
        if (m_behaviors.GetNext(pos).m_pBehavior == pBehavior) {
            m_behaviors.RemoveAt(cur);
            return TRUE;
        }
    }
    return FALSE;
}

// Returns -1 when pBehavior is not linked; SetLinkData then does nothing.
int CKTElement::GetLinkData(const CKTBehavior* pBehavior) const {
    for (POSITION pos = m_behaviors.GetHeadPosition(); pos;) {
        const CKTBehaviorLink& link = m_behaviors.GetNext(pos);
        if (link.m_pBehavior == pBehavior) return link.m_nData;
    }
    return -1;
}

void CKTElement::SetLinkData(const CKTBehavior* pBehavior, int nData) {
    for (POSITION pos = m_behaviors.GetHeadPosition(); pos;) {
        CKTBehaviorLink& link = m_behaviors.GetNext(pos);
        if (link.m_pBehavior == pBehavior) {
            link.m_nData = nData;
            return;
        }
    }
}

BOOL CKTElement::HasBehavior(const CKTBehavior* pBehavior) const {
    for (POSITION pos = m_behaviors.GetHeadPosition(); pos;)
        if (m_behaviors.GetNext(pos).m_pBehavior == pBehavior) return TRUE;
    return FALSE;
}

// ---- property slots and collisions --------------------------------------------------------------

void CKTElement::SetProp(int nId, CKTBhvrProp* pProp) {
    // Ignores ids outside the array. The property that was in the slot is replaced, not deleted
    // here.
    if (nId < 0 || nId >= m_props.GetSize()) return;
    m_props.SetAt(nId, pProp);
    s_nSlotEdits++;
}

// ---- stored form --------------------------------------------------------------------------------

void CKTElement::Serialize(CArchive& ar) {
    CKTComponent::Serialize(ar);
    if (ar.IsStoring()) {
        // References are written as archive object references, so elements that point at one
        // another are each stored once.
        ar << m_pParent << m_pFirstChild << m_pPrevSibling << m_pNextSibling;
        ar << static_cast<const RECT&>(m_rcBounds);
        ar.WriteFlag(m_bBoundsValid);
        ar << static_cast<DWORD>(m_nKind);
        ar << m_vPosition.x << m_vPosition.y << m_vPosition.z;
        ar << m_vAbsPosition.x << m_vAbsPosition.y << m_vAbsPosition.z;
        ar.WriteFlag(m_bAbsPositionValid);
        ar << static_cast<DWORD>(m_crColor);
        ar << m_logFont.lfHeight << m_logFont.lfWidth << m_logFont.lfEscapement << m_logFont.lfOrientation
           << m_logFont.lfWeight;
        ar << m_logFont.lfItalic << m_logFont.lfUnderline << m_logFont.lfStrikeOut << m_logFont.lfCharSet
           << m_logFont.lfOutPrecision << m_logFont.lfClipPrecision << m_logFont.lfQuality
           << m_logFont.lfPitchAndFamily;
        // Writes at most LF_FACESIZE-1 characters: a LONG length, then the bytes with no
        // terminator.
        const size_t nFace = strnlen(m_logFont.lfFaceName, kMaxFaceName);
        ar << static_cast<LONG>(nFace);
        ar.Write(m_logFont.lfFaceName, static_cast<UINT>(nFace));
        ar.WriteFlag(m_bAutoLayout);
        ar << m_pRenderer;
        ar.WriteCount(static_cast<DWORD_PTR>(m_behaviors.GetCount()));
        for (POSITION pos = m_behaviors.GetHeadPosition(); pos;) {
            const CKTBehaviorLink& link = m_behaviors.GetNext(pos);
            ar << link.m_pBehavior << static_cast<DWORD>(link.m_dwFlag);
        }
        m_props.Serialize(ar);
        return;
    }

    // Reads the fields in exactly the order they were stored.
    ar >> m_pParent >> m_pFirstChild >> m_pPrevSibling >> m_pNextSibling;
    m_pLastChild = nullptr;  // found by the first GetLastChild once the tree is read
    ar >> static_cast<RECT&>(m_rcBounds);
    m_bBoundsValid = ar.ReadFlag();
    DWORD dwKind;
    ar >> dwKind;
    m_nKind = static_cast<int>(dwKind);
    ar >> m_vPosition.x >> m_vPosition.y >> m_vPosition.z;
    ar >> m_vAbsPosition.x >> m_vAbsPosition.y >> m_vAbsPosition.z;
    m_bAbsPositionValid = ar.ReadFlag();
    // Cached absolute bounds are never taken from a file.
    m_bAbsBoundsValid = 0;
    DWORD dwColor;
    ar >> dwColor;
    m_crColor = dwColor;
    ar >> m_logFont.lfHeight >> m_logFont.lfWidth >> m_logFont.lfEscapement >> m_logFont.lfOrientation >>
        m_logFont.lfWeight;
    ar >> m_logFont.lfItalic >> m_logFont.lfUnderline >> m_logFont.lfStrikeOut >> m_logFont.lfCharSet >>
        m_logFont.lfOutPrecision >> m_logFont.lfClipPrecision >> m_logFont.lfQuality >> m_logFont.lfPitchAndFamily;
    DWORD dwFace;
    ar >> dwFace;
    // Checks that the archive has the stated length before reading the name. Example: a length of
    // 40 keeps 31 characters and drops 9 in chunks.
    ar.RequireBytes(dwFace);
    // Zeroing the field first guarantees the name ends in a terminator.
    std::memset(m_logFont.lfFaceName, 0, sizeof m_logFont.lfFaceName);
    const UINT nKeep = static_cast<UINT>(std::min<DWORD>(dwFace, kMaxFaceName));
    ar.Read(m_logFont.lfFaceName, nKeep);
    for (DWORD nSkip = dwFace - nKeep; nSkip > 0;) {  // characters past the field are dropped
        char scratch[256];
        const UINT n = static_cast<UINT>(std::min<DWORD>(nSkip, sizeof scratch));
        ar.Read(scratch, n);
        nSkip -= n;
    }
    m_bAutoLayout = ar.ReadFlag();
    ar >> m_pRenderer;
    if (m_pRenderer) {
        // The stored bounds were measured on the machine that wrote the file: the font push makes
        // them stale, so they are measured again here.
        m_pRenderer->SetFont(m_logFont);
        m_pRenderer->SetColor(m_crColor);
    }
    const DWORD nLinks = ar.ReadCount();
    ar.RequireBytes(static_cast<ULONGLONG>(nLinks) * 6);  // each link: a 2-byte reference at least, a flag
    for (DWORD i = 0; i < nLinks; i++) {
        CKTBehavior* pBehavior = nullptr;
        DWORD dwFlag;
        ar >> pBehavior >> dwFlag;
        m_behaviors.AddTail(CKTBehaviorLink{pBehavior, dwFlag});
    }
    m_props.Serialize(ar);
    // A file with fewer slots is padded with NULL up to PROP_COUNT; extra slots are kept.
    if (m_props.GetSize() < PROP_COUNT) m_props.SetSize(PROP_COUNT);
    s_nSlotEdits++;
}

// Drops every pointer without deleting anything or notifying anyone, so a later destructor frees
// no child, renderer or property through them.
void CKTElement::ForgetLinks() {
    CKTComponent::ForgetLinks();
    m_pParent = nullptr;
    m_pFirstChild = nullptr;
    m_pPrevSibling = nullptr;
    m_pNextSibling = nullptr;
    m_pLastChild = nullptr;
    m_pRenderer = nullptr;
    m_behaviors.RemoveAll();
    m_collisions.clear();
    for (INT_PTR i = 0; i < m_props.GetSize(); i++) m_props[i] = nullptr;
    s_nSlotEdits++;
}
