/*
 * Links the elements in this behaviour's list into a chain, with one spring between each element
 * and the one added before it. On every step event, each spring acts with the shared spring
 * constant and damping. The behaviour also creates a viscous drag behaviour, hands it to the book
 * and is listed as its referrer. Each element that gets a spring joins that drag, and friction
 * reads and writes the drag's value. Adding and removing elements keep the spring array in step
 * with the element list, and a load keeps only spring ends that are in the list.
 */
#include "kinetype/ktconnbyspringsbhvr.h"

#include <unordered_set>

#include "kinetype/ktbook.h"
#include "kinetype/ktphysics.h"
#include "kinetype/ktviscousdragbhvr.h"

IMPLEMENT_SERIAL(CKTConnBySpringsBhvr, CKTBehavior, 0)

CKTConnBySpringsBhvr::CKTConnBySpringsBhvr()
    : CKTPhysicsBhvr(BHVR_CONNBYSPRINGS), m_pDrag(nullptr), m_dSpringConstant(1.0), m_dDamping(0.5) {
    // While loading, neither the hookup nor the drag is made here; m_pDrag is read back in
    // Serialize.
    if (g_bLoading) return;
    HookUp({{EV_STEP, 0}}, {{PROP_VELOCITY, PROPTYPE_VECTOR}, {PROP_ACCELERATION, PROPTYPE_VECTOR}});

    m_pDrag = new CKTViscousDragBhvr;
    m_pDrag->SetDrag(0.1);
    GetBook()->AddBehavior(m_pDrag);
    m_pDrag->StartListening();
    // This referrer entry is what the destructor removes and what CheckLoadedLinks requires after
    // a load.
    m_pDrag->AddReferrer(this);
}

CKTConnBySpringsBhvr::~CKTConnBySpringsBhvr() {
    m_springs.RemoveAll();
    // The drag behaviour outlives this one (the book's list owns it): it must not keep a referrer
    // that is gone.
    if (m_pDrag) m_pDrag->RemoveReferrer(this);
    m_pDrag = nullptr;
}

CString CKTConnBySpringsBhvr::GetName() const { return CString("Connected by Springs"); }

void CKTConnBySpringsBhvr::OnEvent(int nEvent) {
    if (nEvent != EV_STEP) return;
    for (INT_PTR i = 0; i < m_springs.GetSize(); i++) {
        CKTSpring spring = m_springs[i];
        spring.ApplyForce(m_dSpringConstant, m_dDamping);
    }
}

BOOL CKTConnBySpringsBhvr::AddElement(CKTElement* pElement) {
    CKTElement* pPrevious = m_elements.IsEmpty() ? nullptr : m_elements.GetTail();
    BOOL bAdded = CKTBehavior::AddElement(pElement);
    // A refused element changes nothing, and the first element has no predecessor, so it gets no
    // spring.
    if (!bAdded || !pPrevious) return bAdded;
    m_springs.Add(CKTSpring(pPrevious, pElement));
    KTEnrolWithIntegrator(pElement);
    if (m_pDrag) m_pDrag->AddElement(pElement);
    return TRUE;
}

BOOL CKTConnBySpringsBhvr::RemoveElement(CKTElement* pElement) {
    CKTElement* pNext = nullptr;
    CKTElement* pPrevious = nullptr;
    // The neighbours are read before the base class removes the element, because its position no
    // longer exists afterwards.
    if (POSITION pos = FindElement(pElement)) {
        POSITION posNext = pos;
        m_elements.GetNext(posNext);
        if (posNext) pNext = m_elements.GetAt(posNext);
        POSITION posPrev = pos;
        m_elements.GetPrev(posPrev);
        if (posPrev) pPrevious = m_elements.GetAt(posPrev);
    }
    BOOL bRemoved = CKTBehavior::RemoveElement(pElement);
    if (!bRemoved) return FALSE;
    INT_PTR nSprings = m_springs.GetSize();
    if (nSprings > 0) {
        // Example with springs A-B and B-C: removing C (no next) drops the last spring, removing A
        // (no previous) drops the first, and removing B turns A-B into A-C and drops B-C.
        if (!pNext) {
            m_springs.RemoveAt(nSprings - 1);
        } else if (pPrevious) {
            for (INT_PTR i = 0; i < nSprings; i++) {
                if (m_springs[i].m_pB != pElement) continue;
                m_springs[i].m_pB = pNext;
                if (i + 1 < nSprings) m_springs.RemoveAt(i + 1);
                break;
            }
        } else {
            m_springs.RemoveAt(0);
        }
    }
    DropSpringEnds(pElement);
    return TRUE;
}

// No spring may keep an element that has left (only springs out of step with the element list, which
// a file can hold, still name it here).
void CKTConnBySpringsBhvr::DropSpringEnds(CKTElement* pElement) {
    for (INT_PTR i = 0; i < m_springs.GetSize(); i++) {
        CKTSpring& spring = m_springs[i];
        if (spring.m_pA == pElement) spring.m_pA = nullptr;
        if (spring.m_pB == pElement) spring.m_pB = nullptr;
    }
}

BOOL CKTConnBySpringsBhvr::OnBehaviorDying(CKTBehavior* pBehavior) {
    CKTBehavior::OnBehaviorDying(pBehavior);
    // Once the drag is gone, m_pDrag is cleared so that neither the destructor nor the friction
    // calls reach it.
    if (pBehavior && pBehavior == m_pDrag) {
        m_pDrag = nullptr;
        return TRUE;
    }
    return FALSE;
}

void CKTConnBySpringsBhvr::SetFriction(double d) {
    // With no drag, setting friction does nothing, and GetFriction gives 0.
    if (m_pDrag) m_pDrag->SetDrag(d);
}

double CKTConnBySpringsBhvr::GetFriction() const { return m_pDrag ? m_pDrag->GetDrag() : 0.0; }

void CKTConnBySpringsBhvr::Serialize(CArchive& ar) {
    CKTBehavior::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_springs.GetSize()));
        for (INT_PTR i = 0; i < m_springs.GetSize(); i++) {
            const CKTSpring& spring = m_springs[i];
            ar << spring.m_pA << spring.m_pB << spring.m_dRestLength;
        }
        ar << m_pDrag;
        ar << m_dSpringConstant << m_dDamping;
        return;
    }
    DWORD nSprings = ar.ReadCount();
    // Each spring takes 12 bytes (two 2-byte references and an 8-byte double), so the count is
    // weighed against the archive's bytes before the loop adds anything.
    ar.RequireBytes(static_cast<ULONGLONG>(nSprings) * (2 + 2 + 8));  // two references and a double each
    m_springs.RemoveAll();
    for (DWORD i = 0; i < nSprings; i++) {
        CKTSpring spring;
        ar >> spring.m_pA >> spring.m_pB >> spring.m_dRestLength;
        m_springs.Add(spring);
    }
    ar >> m_pDrag;
    ar >> m_dSpringConstant >> m_dDamping;

    // A spring end that is not among this behaviour's elements becomes NULL, so loaded springs
    // name only elements the behaviour holds.
    std::unordered_set<CKTElement*> attached;
    for (POSITION pos = m_elements.GetHeadPosition(); pos;) attached.insert(m_elements.GetNext(pos));
    for (INT_PTR i = 0; i < m_springs.GetSize(); i++) {
        CKTSpring& spring = m_springs[i];
        if (!attached.count(spring.m_pA)) spring.m_pA = nullptr;
        if (!attached.count(spring.m_pB)) spring.m_pB = nullptr;
    }
}

void CKTConnBySpringsBhvr::ForgetLinks() {
    // The drag is forgotten without calling RemoveReferrer, so the destructor does not touch it
    // either.
    m_springs.RemoveAll();
    m_pDrag = nullptr;
    CKTBehavior::ForgetLinks();
}

BOOL CKTConnBySpringsBhvr::CheckLoadedLinks(const CKTOwnership& owned) const {
    if (m_pDrag) {
        // The drag behaviour must be the book's and know this behaviour as a referrer, or its
        // destruction would leave m_pDrag dangling.
        if (!owned.IsOwned(m_pDrag) || owned.CountReferrals(m_pDrag, this) == 0) return FALSE;
    }
    return CKTBehavior::CheckLoadedLinks(owned);
}
