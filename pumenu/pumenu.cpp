/*
 * Draws a four-armed pop-up menu around a centre point and turns pointer positions into a
 * selection. Each arm is a line from a central disc to a root box, and a selected item opens
 * columns of its siblings and children toward the side its arm grows. ShowAt places the centre and
 * Hide clears the selection. Track moves m_pSelected between boxes, or marks one arm as hovered in
 * m_pHoveredArm; it only finds boxes that have been drawn since the last ShowAt, so each Track
 * depends on an earlier Draw. Draw may move m_ptCenter to keep the selection in the window, then
 * draws the path and then the arms over it.
 */
#include "pumenu/pumenu.h"

#include <cassert>
#include <vector>

namespace {

// The face is not part of the program; where it is not installed the font resolver's fallback face
// stands in, and box sizes follow that face's extents.
BOOL CreateMenuFont(CFont& font) {
    return font.CreateFont(11, 5, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STRING_PRECIS,
                           CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, "SF SmallVGA");
}

// Per arm (up, down, left, right): where the arm line ends, relative to the centre, and the side to
// which its columns grow (+1 right, -1 left).
constexpr POINT kArmEnd[4] = {{0, -30}, {0, 30}, {-50, 0}, {50, 0}};
// Up and right grow columns to the right, down and left to the left; Draw and OpenColumnBox use
// the sign to put the next column against the right or the left edge of the box that opens it.
constexpr int kArmDirection[4] = {+1, -1, -1, +1};

// Sector corners relative to the centre, in the order the region is built from.
constexpr POINT kSector[4][4] = {
    {{-50, -30}, {50, -30}, {10, -10}, {-10, -10}},  // up
    {{-50, 30}, {50, 30}, {10, 10}, {-10, 10}},      // down
    {{-50, -30}, {-10, -10}, {-10, 10}, {-50, 30}},  // left
    {{50, -30}, {50, 30}, {10, 10}, {10, -10}},      // right
};

// The first child of pParent (in order) whose box contains the point.
CPUMenuItem* ChildAt(const CPUMenuItem* pParent, int x, int y) {
    // Only direct children are searched, so Track goes down the tree one level per call.
    for (CPUMenuItem* pChild = pParent->GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        if (pChild->HitTest(x, y)) return pChild;
    }
    return nullptr;
}

}  // namespace

CPUMenu::CPUMenu()
    : m_pUp(nullptr),
      m_pDown(nullptr),
      m_pLeft(nullptr),
      m_pRight(nullptr),
      m_ptCenter(100, 100),
      m_pSelected(nullptr),
      m_bVisible(0),
      m_pHoveredArm(nullptr) {}

// A set arm root is freed after its DeleteChildren call; nothing here frees items that are not
// under an arm root.
CPUMenu::~CPUMenu() {
    CPUMenuItem* roots[4] = {m_pUp, m_pDown, m_pLeft, m_pRight};
    for (int i = 0; i < 4; ++i) {
        if (!roots[i]) continue;
        bool bSeen = false;  // one root set on two arms is deleted once
        // With roots {A, B, A, null}, the check at i = 2 finds A at k = 0, so A is deleted only
        // once.
        for (int k = 0; k < i; ++k) bSeen = bSeen || roots[k] == roots[i];
        if (bSeen) continue;
        roots[i]->DeleteChildren();
        delete roots[i];
    }
}

CPUMenuItem* CPUMenu::AddItem(int nCommand, const char* pszLabel, CPUMenuItem* pParent) {
    return new CPUMenuItem(nCommand, pszLabel, pParent);
}

// The final nullptr covers an Arm value outside the four cases.
CPUMenuItem* CPUMenu::GetRoot(Arm arm) const {
    switch (arm) {
        case kUp: return m_pUp;
        case kDown: return m_pDown;
        case kLeft: return m_pLeft;
        case kRight: return m_pRight;
    }
    return nullptr;
}

// Returns -1 for null or for any item that is not an arm root; a root set on two arms gives the
// first arm in the order up, down, left, right.
int CPUMenu::ArmOf(const CPUMenuItem* pRoot) const {
    if (!pRoot) return -1;
    for (int arm = kUp; arm <= kRight; ++arm) {
        if (GetRoot(static_cast<Arm>(arm)) == pRoot) return arm;
    }
    return -1;
}

// Returns the top-left corner of the root box. The box's near edge is 29 pixels (vertical arms) or
// 49 pixels (side arms) from the centre, next to the arm line's end at 30 or 50. For example, with
// centre (100,100) and an up root 40×12, the corner is (80,59).
CPoint CPUMenu::RootBoxPosition(int arm, const CPUMenuItem* pRoot) const {
    const int cx = m_ptCenter.x;
    const int cy = m_ptCenter.y;
    const int w = pRoot->GetWidth();
    const int h = pRoot->GetHeight();
    switch (arm) {
        case kUp: return CPoint(cx - w / 2, cy - 29 - h);
        case kDown: return CPoint(cx - w / 2, cy + 29);
        case kLeft: return CPoint(cx - 49 - w, cy - h / 2);
        default: return CPoint(cx + 49, cy - h / 2);
    }
}

// Together the four sectors cover the 100×60 rectangle around the centre except the central 20×20
// square. With centre (100,100), point (100,75) is in the up sector, and point (100,65) is in
// none. The region is built and freed on each call; if it cannot be made, the result is FALSE.
BOOL CPUMenu::PointInSector(int arm, int x, int y) const {
    POINT corners[4];
    for (int i = 0; i < 4; ++i) {
        corners[i].x = m_ptCenter.x + kSector[arm][i].x;
        corners[i].y = m_ptCenter.y + kSector[arm][i].y;
    }
    CRgn rgn;
    const BOOL bCreated = rgn.CreatePolygonRgn(corners, 4, WINDING);
    assert(bCreated);
    const BOOL bIn = bCreated && rgn.PtInRegion(x, y);
    rgn.DeleteObject();
    return bIn;
}

void CPUMenu::ShowAt(int x, int y) {
    m_ptCenter = CPoint(x, y);
    m_bVisible = 1;
    // Boxes keep where they were last drawn, perhaps around another centre: none is hit before it is
    // drawn in this opening.
    CPUMenuItem* roots[4] = {m_pUp, m_pDown, m_pLeft, m_pRight};
    for (CPUMenuItem* pRoot : roots) {
        if (pRoot) pRoot->ForgetDrawn();
    }
}

// Clearing the selection and the hover lets the next opening show all arms again.
void CPUMenu::Hide() {
    m_bVisible = 0;
    m_pSelected = nullptr;
    m_pHoveredArm = nullptr;
}

void CPUMenu::Track(int x, int y) {
    const int cx = m_ptCenter.x;
    const int cy = m_ptCenter.y;
    // The same 20×20 square as the disc clears both the selection and the hover; CRect excludes
    // its right and bottom edges, so (cx+10, cy) falls outside it.
    if (CRect(cx - 10, cy - 10, cx + 10, cy + 10).PtInRect(CPoint(x, y))) {
        m_pSelected = nullptr;
        m_pHoveredArm = nullptr;
        return;
    }

    CPUMenuItem* roots[4] = {m_pUp, m_pDown, m_pLeft, m_pRight};
    // Staying on the selected box keeps it. A child's box goes one level deeper. Otherwise each
    // ancestor's children are tried, nearest first, and then the ancestor's own box if it is an
    // arm root.
    if (m_pSelected) {
        if (m_pSelected->HitTest(x, y)) return;
        if (CPUMenuItem* pChild = ChildAt(m_pSelected, x, y)) {
            m_pSelected = pChild;
            m_pHoveredArm = nullptr;
            return;
        }
        for (CPUMenuItem* pAncestor = m_pSelected->GetParent(); pAncestor; pAncestor = pAncestor->GetParent()) {
            if (CPUMenuItem* pChild = ChildAt(pAncestor, x, y)) {
                m_pSelected = pChild;
                m_pHoveredArm = nullptr;
                return;
            }
            if (ArmOf(pAncestor) >= 0 && pAncestor->HitTest(x, y)) {
                m_pSelected = pAncestor;
                m_pHoveredArm = nullptr;
                return;
            }
        }
    } else {
        // Once an arm is hovered, only that arm's root box can be selected.
        for (CPUMenuItem* pRoot : roots) {
            if (!pRoot || (m_pHoveredArm && m_pHoveredArm != pRoot)) continue;
            if (pRoot->HitTest(x, y)) {
                m_pSelected = pRoot;
                m_pHoveredArm = nullptr;
                return;
            }
        }
    }

    // This runs only when no box was hit. With no selection and no hover, any sector sets the
    // hover. With a root selected, only its own sector drops back to hovering that arm. In every
    // other case the state stays as it was.
    for (int arm = kUp; arm <= kRight; ++arm) {
        CPUMenuItem* pRoot = roots[arm];
        if (!pRoot) continue;
        const bool bTested = (!m_pSelected && !m_pHoveredArm) || m_pSelected == pRoot;
        if (bTested && PointInSector(arm, x, y)) {
            m_pSelected = nullptr;
            m_pHoveredArm = pRoot;
            return;
        }
    }
}

// For a right arm with the selected box at (200,50,260,62), a first child 70 wide and three
// children 12 high, this gives (260,50,330,86). The column is as wide as the first child. It is
// empty when there are no children, when the first child has no size, or when the top ancestor is
// on no arm.
CRect CPUMenu::OpenColumnBox(const CRect& selected) const {
    const CPUMenuItem* pFirst = m_pSelected->GetFirstChild();
    if (!pFirst || pFirst->HasNoSize()) return CRect();
    CPUMenuItem* pRoot = m_pSelected;
    while (pRoot->GetParent()) pRoot = pRoot->GetParent();
    const int arm = ArmOf(pRoot);
    if (arm < 0) return CRect();
    int height = 0;
    for (const CPUMenuItem* p = pFirst; p; p = p->GetNextSibling()) height += p->GetHeight();
    const int left = kArmDirection[arm] > 0 ? selected.right : selected.left - pFirst->GetWidth();
    return CRect(left, selected.top, left + pFirst->GetWidth(), selected.top + height);
}

// Moves the centre rather than the boxes, so the shift takes effect when Draw lays out the boxes
// again from the new centre.
void CPUMenu::KeepSelectionOnScreen() {
    if (!m_hOwnerWnd || !m_pSelected || m_pSelected->HasNoSize() || !m_pSelected->IsDrawn()) return;
    const CRect c = m_hOwnerWnd();
    const CRect selected(m_pSelected->GetX(), m_pSelected->GetY(), m_pSelected->GetX() + m_pSelected->GetWidth(),
                         m_pSelected->GetY() + m_pSelected->GetHeight());
    // The selected box, and with it the column it opens wherever the two fit in the window with the
    // margins, so that the column is in view from its first paint.
    CRect s = selected;
    const CRect column = OpenColumnBox(selected);
    if (!column.IsRectEmpty()) {
        CRect both;
        both.UnionRect(&selected, &column);
        // The column is added on an axis only where both boxes fit with 20 pixels free on each
        // side.
        if (both.Width() + 40 <= c.Width()) {
            s.left = both.left;
            s.right = both.right;
        }
        if (both.Height() + 40 <= c.Height()) {
            s.top = both.top;
            s.bottom = both.bottom;
        }
    }
    int dx = 0;
    int dy = 0;
    // A box touching or crossing an edge is brought 20 pixels inside it. Bottom wins over top and
    // right wins over left. For example, with window right 400 and s.right 410, dx is -30.
    if (s.top <= c.top) dy = c.top - s.top + 20;
    if (s.bottom >= c.bottom) dy = c.bottom - s.bottom - 20;
    if (s.left <= c.left) dx = c.left - s.left + 20;
    if (s.right >= c.right) dx = c.right - s.right - 20;
    m_ptCenter.Offset(dx, dy);
}

void CPUMenu::Draw(HDC hdc) {
    if (!m_bVisible) return;

    CBrush activeBrush;  // B1
    CBrush dimBrush;     // B2
    CPen borderPen;
    CFont font;
    BOOL bOk = activeBrush.CreateSolidBrush(kActiveColor);
    bOk = dimBrush.CreateSolidBrush(kDiscColor) && bOk;
    bOk = borderPen.CreatePen(PS_SOLID, 1, kBorderColor) && bOk;
    bOk = CreateMenuFont(font) && bOk;
    assert(bOk);
    (void)bOk;

    CPUMenuItem* pActiveRoot = nullptr;
    if (m_pSelected) {
        // This runs before cx and cy are read, so the whole path is laid out around the shifted
        // centre.
        KeepSelectionOnScreen();
        const int cx = m_ptCenter.x;
        const int cy = m_ptCenter.y;

        // The selected path, arm root first.
        std::vector<CPUMenuItem*> path;
        // The front of path is the top ancestor; when it is on no arm, no path is drawn.
        for (CPUMenuItem* p = m_pSelected; p; p = p->GetParent()) path.insert(path.begin(), p);
        CPUMenuItem* pRoot = path.front();
        pActiveRoot = pRoot;
        const int arm = ArmOf(pRoot);
        if (arm >= 0) {
            const int dir = kArmDirection[arm];
            const CPoint at = RootBoxPosition(arm, pRoot);
            pRoot->Draw(hdc, 0, at.x, at.y, &borderPen, &activeBrush, &font);
            // The offsets are taken relative to the centre, and for columns growing right, ox
            // starts at the root's right edge.
            int ox = pRoot->GetX() - cx;
            int oy = pRoot->GetY() - cy;
            if (dir > 0) ox += pRoot->GetWidth();

            // One column for each level of the path: the children of the previous path item.
            for (size_t level = 1; level < path.size(); ++level) {
                CPUMenuItem* pFirst = path[level - 1]->GetFirstChild();
                if (dir < 0) ox -= pFirst->GetWidth();
                int row = 0;
                int pathRow = oy;
                CPUMenuItem* pLast = nullptr;
                for (CPUMenuItem* pChild = pFirst; pChild; pChild = pChild->GetNextSibling()) {
                    if (pChild == path[level]) {
                        pChild->Draw(hdc, 0, cx + ox, cy + oy + row, &borderPen, &activeBrush, &font);
                        pathRow = oy + row;
                    } else {
                        pChild->Draw(hdc, 1, cx + ox, cy + oy + row, &borderPen, &dimBrush, &font);
                    }
                    row += pChild->GetHeight();
                    pLast = pChild;
                }
                // The next column to the right starts after this column's width, taken from its
                // last item.
                if (dir > 0 && pLast) ox += pLast->GetWidth();
                oy = pathRow;
            }

            // The selected item's own children form the last column.
            if (CPUMenuItem* pFirst = m_pSelected->GetFirstChild()) {
                if (dir < 0) ox -= pFirst->GetWidth();
                int row = 0;
                for (CPUMenuItem* pChild = pFirst; pChild; pChild = pChild->GetNextSibling()) {
                    pChild->Draw(hdc, 0, cx + ox, cy + oy + row, &borderPen, &activeBrush, &font);
                    row += pChild->GetHeight();
                }
            }
        }
    }

    // These objects are freed before DrawArms makes its own set.
    activeBrush.DeleteObject();
    dimBrush.DeleteObject();
    borderPen.DeleteObject();
    font.DeleteObject();
    DrawArms(hdc, pActiveRoot);
}

void CPUMenu::DrawArms(HDC hdc, CPUMenuItem* pActiveRoot) {
    CBrush activeBrush;
    CPen borderPen;
    CFont font;
    CBrush discBrush;
    CPen armPen;
    BOOL bOk = activeBrush.CreateSolidBrush(kActiveColor);
    bOk = borderPen.CreatePen(PS_SOLID, 1, kBorderColor) && bOk;
    bOk = CreateMenuFont(font) && bOk;
    bOk = discBrush.CreateSolidBrush(kDiscColor) && bOk;
    bOk = armPen.CreatePen(PS_SOLID, 1, kDiscColor) && bOk;
    assert(bOk);
    (void)bOk;

    const int cx = m_ptCenter.x;
    const int cy = m_ptCenter.y;
    HGDIOBJ hOldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
    HBRUSH hOldBrush = SelectObject(hdc, &discBrush);
    assert(hOldPen && hOldBrush);
    // The disc covers the same square that clears the selection in Track.
    Ellipse(hdc, cx - 10, cy - 10, cx + 10, cy + 10);

    CPUMenuItem* roots[4] = {m_pUp, m_pDown, m_pLeft, m_pRight};
    for (int arm = kUp; arm <= kRight; ++arm) {
        CPUMenuItem* pRoot = roots[arm];
        if (!pRoot) continue;
        // The selected arm is always shown. With no selection, all arms are shown, or only the
        // hovered one.
        const bool bShown =
            pRoot == pActiveRoot || (!m_pSelected && (!m_pHoveredArm || m_pHoveredArm == pRoot));
        if (!bShown) continue;
        MoveToEx(hdc, cx, cy, nullptr);
        HPEN hPrevPen = SelectObject(hdc, &armPen);
        LineTo(hdc, cx + kArmEnd[arm].x, cy + kArmEnd[arm].y);
        const CPoint at = RootBoxPosition(arm, pRoot);
        pRoot->Draw(hdc, 0, at.x, at.y, &borderPen, &activeBrush, &font);
        SelectObject(hdc, hPrevPen);
    }

    HGDIOBJ hPenBack = SelectObject(hdc, hOldPen);
    HBRUSH hBrushBack = SelectObject(hdc, hOldBrush);
    assert(hPenBack && hBrushBack);
    (void)hPenBack;
    (void)hBrushBack;
    // The objects are deleted as they go out of scope.
}
