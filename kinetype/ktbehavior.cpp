/*
 * Implements the shared base of behaviours and triggers: attaching elements with two-way links and
 * reference-counted properties in their declared slots, listening to book events, tracking
 * referrers, and the stored form. AddElement and RemoveElement keep the element's link,
 * m_elements, its address index and the slot references in step. They also bump m_nElementEdits.
 * Each referrer entry raises that referrer's m_nReferring, so a dying behaviour knows whether
 * other behaviours' referrer lists still name it. After a failed load, ForgetLinks empties
 * everything, so the destructor that follows touches no other object.
 */
#include "kinetype/ktbehavior.h"

#include <unordered_set>

#include "kinetype/ktbhvrptrbhvrprop.h"
#include "kinetype/ktbook.h"
#include "kinetype/ktboolbhvrprop.h"
#include "kinetype/ktcpointbhvrprop.h"
#include "kinetype/ktcstringarraybhvrprop.h"
#include "kinetype/ktdoublebhvrprop.h"
#include "kinetype/ktelement.h"
#include "kinetype/ktintbhvrprop.h"
#include "kinetype/ktvectorbhvrprop.h"

namespace {

// The slot accessors of an element and of the book, for the sharing rules below.
CKTBhvrProp* SlotGet(const CKTElement& owner, int nId) { return owner.GetProp(nId); }
void SlotSet(CKTElement& owner, int nId, CKTBhvrProp* p) { owner.SetProp(nId, p); }
CKTBhvrProp* SlotGet(const CKTBook& owner, int nId) { return owner.GetBookProp(nId); }
void SlotSet(CKTBook& owner, int nId, CKTBhvrProp* p) { owner.SetBookProp(nId, p); }

// Attach: share the slot's property when it has the declared class, or create one when the slot is
// empty, and add a reference. A property of another class (a broken file) is left alone.
template <class OWNER>
void AcquireSlot(OWNER& owner, const CKTPropReg& reg) {
    CKTBhvrProp* pProp = SlotGet(owner, reg.nId);
    if (!pProp) {
        // A new property starts at count 0, so the AddRef at the end brings it to 1; an unknown
        // type code yields NULL and the slot stays empty.
        pProp = CKTBehavior::CreateProp(reg.nType, reg.nId);
        if (!pProp) return;
        SlotSet(owner, reg.nId, pProp);
        if (SlotGet(owner, reg.nId) != pProp) {  // a slot id outside the owner's array
            delete pProp;
            return;
        }
    } else if (!pProp->IsOfType(reg.nType)) {
        return;
    }
    // Shared and newly created properties alike gain exactly one reference per acquiring owner,
    // which ReleaseSlot later gives back.
    pProp->AddRef();
}

// Detach: release the slot's property (when it has the declared class); the last holder deletes it
// and empties the slot.
template <class OWNER>
void ReleaseSlot(OWNER& owner, const CKTPropReg& reg) {
    CKTBhvrProp* pProp = SlotGet(owner, reg.nId);
    if (!pProp || !pProp->IsOfType(reg.nType)) return;
    pProp->Release();
    // Example: two elements share a slot's property at count 2; the first release leaves 1 and
    // keeps it, the second reaches 0, empties the slot and deletes it.
    if (pProp->GetRefCount() <= 0) {
        SlotSet(owner, reg.nId, nullptr);
        delete pProp;
    }
}

}  // namespace

IMPLEMENT_SERIAL(CKTBehavior, CKTComponent, 0)

uint64_t CKTBehavior::s_nLookUpSteps = 0;

CKTBehavior::CKTBehavior(int nType) : m_nType(nType), m_nAppliesTo(APPLIES_TO_ALL), m_bRunning(0) {}

CKTBehavior::~CKTBehavior() {
    // The walk has moved on before each call, so a referrer may take itself out of m_referrers.
    POSITION pos = m_referrers.GetHeadPosition();
    while (pos) {
        CKTBehavior* pReferrer = m_referrers.GetNext(pos);
        if (pReferrer) pReferrer->OnBehaviorDying(this);
    }
    // A second pass, because OnBehaviorDying may leave entries behind: each remaining non-NULL
    // referrer loses one from its m_nReferring as its entry goes.
    while (!m_referrers.IsEmpty())
        if (CKTBehavior* pReferrer = m_referrers.RemoveHead()) pReferrer->m_nReferring--;
    if (g_pCurrentBook) {
        StopListening();
        RemoveAllElements();
        ReleaseBookProps();
        g_pCurrentBook->ForgetBehavior(this);
        // Only when entries naming this behaviour remain elsewhere is the book's behaviour list
        // walked.
        if (m_nReferring > 0) LeaveReferrerLists();
    } else {
        // No book any more: nothing to unregister from, but the elements still hold links.
        RemoveAllElements();
    }
}

CString CKTBehavior::GetName() const { return CString("Unidentified Behavior"); }

// Example: mask 3 (glyph and word) accepts kinds 5 and 4 but refuses a passage, kind 2, since bit
// 4 is clear.
BOOL CKTBehavior::IsApplicable(int nKind) const {
    switch (nKind) {
    case 2: return (m_nAppliesTo & APPLIES_TO_PASSAGE) ? TRUE : FALSE;
    case 4: return (m_nAppliesTo & APPLIES_TO_WORD) ? TRUE : FALSE;
    case 5: return (m_nAppliesTo & APPLIES_TO_GLYPH) ? TRUE : FALSE;
    default: return FALSE;
    }
}

BOOL CKTBehavior::AddElement(CKTElement* pElement) {
    if (!pElement || !IsApplicable(pElement->GetKind())) return FALSE;
    // When the element refuses the link, nothing here has changed yet, so FALSE leaves both sides
    // as they were.
    if (!pElement->AddBehavior(this, 1)) return FALSE;
    POSITION pos = m_elements.AddTail(pElement);
    // The index is kept in step only once built; a failed emplace means the element was already
    // listed.
    if (m_nIndex == Index::built && !m_index.emplace(pElement, pos).second) {
        // Listed already, without its link (only a file does that): from now on the list is searched.
        m_nIndex = Index::duplicates;
        m_index.clear();
    }
    m_nElementEdits++;
    // Slots are acquired only after the link exists, so RemoveElement's releases always match
    // these acquisitions.
    for (INT_PTR i = 0; i < m_elemPropReqs.GetSize(); i++) AcquireSlot(*pElement, m_elemPropReqs[i]);
    return TRUE;
}

BOOL CKTBehavior::RemoveElement(CKTElement* pElement) {
    // LookUp returns the first entry, so an element listed twice needs two removals.
    POSITION pos = pElement ? LookUp(pElement) : nullptr;
    if (!pos) return FALSE;
    // The list entry and its index entry go before the element's link, and the slot releases come
    // last, mirroring AddElement.
    RemoveEntry(pos);
    m_nElementEdits++;
    pElement->RemoveBehavior(this);
    for (INT_PTR i = 0; i < m_elemPropReqs.GetSize(); i++) ReleaseSlot(*pElement, m_elemPropReqs[i]);
    return TRUE;
}

BOOL CKTBehavior::RemoveAllElements() {
    while (!m_elements.IsEmpty()) {
        POSITION posHead = m_elements.GetHeadPosition();
        CKTElement* pElement = m_elements.GetAt(posHead);
        RemoveElement(pElement);
        // An entry RemoveElement did not take (NULL, or an override that refused) must not stop the loop.
        if (!m_elements.IsEmpty() && m_elements.GetHeadPosition() == posHead && m_elements.GetAt(posHead) == pElement)
            RemoveEntry(posHead);
    }
    // Counted even when the list was already empty.
    m_nElementEdits++;
    return TRUE;
}

void CKTBehavior::RemoveEntry(POSITION pos) {
    // Erasing by address is correct because a built index holds each element once.
    if (m_nIndex == Index::built) m_index.erase(m_elements.GetAt(pos));
    m_elements.RemoveAt(pos);
    // An emptied list gives its index room back; the next long look-up rebuilds it.
    if (m_elements.IsEmpty()) DropIndex();
}

void CKTBehavior::BuildIndex() const {
    m_nIndex = Index::built;
    m_index.reserve(static_cast<size_t>(m_elements.GetCount()));
    for (POSITION pos = m_elements.GetHeadPosition(); pos;) {
        POSITION cur = pos;
        // Building costs one step per entry, so a list of 10 adds 10 steps once.
        s_nLookUpSteps++;
        CKTElement* pElement = m_elements.GetNext(pos);
        // NULL entries are skipped; a repeated element turns indexing off for good, until
        // DropIndex, since the index could not say which entry is first.
        if (pElement && !m_index.emplace(pElement, cur).second) {
            m_nIndex = Index::duplicates;
            m_index.clear();
            return;
        }
    }
}

void CKTBehavior::DropIndex() {
    // Swapping with an empty map frees the buckets, which clear() would keep.
    std::unordered_map<const CKTElement*, POSITION>().swap(m_index);
    m_nIndex = Index::none;
}

void CKTBehavior::OnElementDying(CKTElement* pElement) { RemoveElement(pElement); }

BOOL CKTBehavior::OnBehaviorDying(CKTBehavior* pBehavior) { return RemoveReferrer(pBehavior); }

void CKTBehavior::OnElementGone(CKTElement*) {}

BOOL CKTBehavior::AddReferrer(CKTBehavior* pTrigger) {
    // NULL may be listed, but only a real referrer has a count to raise.
    m_referrers.AddTail(pTrigger);
    if (pTrigger) pTrigger->m_nReferring++;
    return TRUE;
}

BOOL CKTBehavior::RemoveReferrer(CKTBehavior* pTrigger) {
    POSITION pos = m_referrers.Find(pTrigger);
    if (!pos) return FALSE;
    m_referrers.RemoveAt(pos);
    if (pTrigger) pTrigger->m_nReferring--;
    return TRUE;
}

void CKTBehavior::LeaveReferrerLists() {
    CKTBook* pBook = g_pCurrentBook;
    // The walk stops as soon as no entry naming this behaviour is left.
    for (POSITION pos = pBook->GetFirstBehaviorPosition(); pos && m_nReferring > 0;) {
        CKTBehavior* p = pBook->GetNextBehavior(pos);
        if (!p || p == this) continue;
        // RemoveReferrer takes the first occurrence only, so it repeats until this behaviour is
        // gone from that list.
        while (p->RemoveReferrer(this)) {
        }
    }
}

uint64_t CKTBehavior::s_nReferrerReads = 0;

CKTBehavior* CKTBehavior::GetNextReferrer(POSITION& pos) const {
    s_nReferrerReads++;
    return m_referrers.GetNext(pos);
}

POSITION CKTBehavior::FindElement(CKTElement* pElement) const { return LookUp(pElement); }

// The first entries are searched; past them the index answers (the first entry of pElement is there,
// the search having found none before). NULL (a file's entry) and the elements of a list that holds
// one twice are searched for all the way.
POSITION CKTBehavior::LookUp(const CKTElement* pElement) const {
    constexpr int kFirstEntries = 4;
    POSITION pos = m_elements.GetHeadPosition();
    // Example: looking up the 7th of 10 elements compares four entries, builds the index on first
    // need (10 steps), then does one find; later look-ups cost 4 + 1 steps.
    for (int i = 0; pos && i < kFirstEntries; i++) {
        POSITION cur = pos;
        s_nLookUpSteps++;
        if (m_elements.GetNext(pos) == pElement) return cur;
    }
    // A list of at most four entries has been fully searched.
    if (!pos) return nullptr;
    // NULL is never indexed, so it skips index building.
    if (pElement && m_nIndex == Index::none) BuildIndex();
    if (pElement && m_nIndex == Index::built) {
        s_nLookUpSteps++;
        auto it = m_index.find(pElement);
        return it == m_index.end() ? nullptr : it->second;
    }
    // The linear fallback serves NULL and lists with duplicates.
    while (pos) {
        POSITION cur = pos;
        s_nLookUpSteps++;
        if (m_elements.GetNext(pos) == pElement) return cur;
    }
    return nullptr;
}

CKTElement* CKTBehavior::GetNextElement(POSITION& pos) const { return m_elements.GetNext(pos); }

void CKTBehavior::StartListening() {
    if (m_bRunning) return;
    for (INT_PTR i = 0; i < m_events.GetSize(); i++) RegisterEvent(m_events[i].nEvent, m_events[i].nPriority);
    // Running is set even when the book refused some registrations.
    m_bRunning = 1;
}

// Unlike StartListening, this adds listeners to the given book directly, and only for events at or
// above nFirstEvent.
void CKTBehavior::RegisterUnstoredEvents(CKTBook& book, int nFirstEvent) {
    if (!m_bRunning) return;
    for (INT_PTR i = 0; i < m_events.GetSize(); i++)
        if (m_events[i].nEvent >= nFirstEvent) book.AddListener(this, m_events[i].nEvent, m_events[i].nPriority);
}

void CKTBehavior::StopListening() {
    if (!m_bRunning) return;
    for (INT_PTR i = 0; i < m_events.GetSize(); i++) UnregisterEvent(m_events[i].nEvent);
    m_bRunning = 0;
}

CKTBhvrProp* CKTBehavior::CreateProp(int nPropType, int nId) {
    switch (nPropType) {
    case PROPTYPE_BOOL: return new CKTBoolBhvrProp(nId);
    case PROPTYPE_CPOINT: return new CKTCPointBhvrProp(nId);
    case PROPTYPE_VECTOR: return new CKTVectorBhvrProp(nId);
    case PROPTYPE_CSTRINGARRAY: return new CKTCStringArrayBhvrProp(nId);
    case PROPTYPE_BHVRPTR: return new CKTBhvrPtrBhvrProp(nId);
    case PROPTYPE_DOUBLE: return new CKTDoubleBhvrProp(nId);
    case PROPTYPE_INT: return new CKTIntBhvrProp(nId);
    // AcquireSlot treats NULL as nothing to attach.
    default: return nullptr;
    }
}

void CKTBehavior::AcquireBookProps() {
    CKTBook* pBook = GetBook();
    // Without a book there are no book slots to share.
    if (!pBook) return;
    for (INT_PTR i = 0; i < m_bookPropReqs.GetSize(); i++) AcquireSlot(*pBook, m_bookPropReqs[i]);
}

void CKTBehavior::ReleaseBookProps() {
    CKTBook* pBook = GetBook();
    if (!pBook) return;
    for (INT_PTR i = 0; i < m_bookPropReqs.GetSize(); i++) ReleaseSlot(*pBook, m_bookPropReqs[i]);
}

void CKTBehavior::Serialize(CArchive& ar) {
    CKTComponent::Serialize(ar);
    if (ar.IsStoring()) {
        // The type and mask go out as DWORDs and come back through the same casts, so negative
        // values survive the round trip.
        ar << static_cast<DWORD>(m_nType) << static_cast<DWORD>(m_nAppliesTo);
        ar.WriteFlag(m_bRunning);
    } else {
        DWORD dwType, dwMask;
        ar >> dwType >> dwMask;
        m_nType = static_cast<int>(dwType);
        m_nAppliesTo = static_cast<int>(dwMask);
        m_bRunning = ar.ReadFlag();
    }
    m_events.Serialize(ar);
    m_elemPropReqs.Serialize(ar);
    m_bookPropReqs.Serialize(ar);
    m_elements.Serialize(ar);
    // The loaded list differs from what any index described.
    if (!ar.IsStoring()) DropIndex();
    m_nElementEdits++;
    m_referrers.Serialize(ar);
    // m_nReferring is not stored, so each referrer read back regains one count per entry, as
    // AddReferrer would have given it.
    if (!ar.IsStoring())
        for (POSITION pos = m_referrers.GetHeadPosition(); pos;)
            if (CKTBehavior* pReferrer = m_referrers.GetNext(pos)) pReferrer->m_nReferring++;
}

// Clears this side only and tells no element, referrer or book. FreeLoaded calls it on every
// loaded component before deleting them, so the destructor then finds nothing to detach and no
// requests to release.
void CKTBehavior::ForgetLinks() {
    CKTComponent::ForgetLinks();
    m_elements.RemoveAll();
    DropIndex();
    m_nElementEdits++;
    m_referrers.RemoveAll();
    m_nReferring = 0;
    // With running cleared and m_events empty, the destructor's StopListening does nothing.
    m_bRunning = 0;
    m_events.RemoveAll();
    m_elemPropReqs.RemoveAll();
    m_bookPropReqs.RemoveAll();
}

BOOL CKTBehavior::CheckLoadedLinks(const CKTOwnership& owned) const {
    std::unordered_set<const CKTElement*> seen;
    seen.reserve(static_cast<size_t>(m_elements.GetCount()));
    for (POSITION pos = m_elements.GetHeadPosition(); pos;) {
        const CKTElement* pElement = m_elements.GetNext(pos);
        // NULL, an element owned by no loaded scene, or a repeated entry each fail the load.
        if (!pElement || !owned.IsOwned(pElement) || !seen.insert(pElement).second) return FALSE;
        if (!owned.IsLinked(pElement, this)) return FALSE;
    }
    for (POSITION pos = m_referrers.GetHeadPosition(); pos;) {
        const CKTBehavior* pReferrer = m_referrers.GetNext(pos);
        if (!pReferrer || !owned.IsOwned(pReferrer)) return FALSE;
    }
    return CKTComponent::CheckLoadedLinks(owned);
}
