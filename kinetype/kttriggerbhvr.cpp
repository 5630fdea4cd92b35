/*
 * Keeps two lists of behaviours that a trigger starts and stops, and queues them on the book the
 * first time it fires. Each list entry registers this trigger as a referrer of its behaviour, and
 * each delisting withdraws one registration, so a behaviour listed twice is referred twice. The
 * destructor, OnBehaviorDying and ForgetLinks empty the lists in different ways. CheckLoadedLinks
 * verifies after a load that the entries and the referrer counts agree.
 */
#include "kinetype/kttriggerbhvr.h"

#include <unordered_map>

#include "kinetype/ktbook.h"

IMPLEMENT_SERIAL(CKTTriggerBhvr, CKTBehavior, 0)

namespace {

// Removes the first entry of p from list; FALSE when there is none.
BOOL RemoveFirst(CKTBehaviorList& list, CKTBehavior* p) {
    // Only the first of repeated entries is removed, matching one referrer withdrawn.
    POSITION pos = list.Find(p);
    if (!pos) return FALSE;
    list.RemoveAt(pos);
    return TRUE;
}

int CountIn(const CKTBehaviorList& list, const CKTBehavior* p) {
    int n = 0;
    // Each comparison adds 1 or 0.
    for (POSITION pos = list.GetHeadPosition(); pos;) n += list.GetNext(pos) == p;
    return n;
}

}  // namespace

CKTTriggerBhvr::CKTTriggerBhvr(int nType) : CKTBehavior(nType), m_bFired(0) {}

// Removes the head until each list is empty; each delisting withdraws this trigger as a referrer
// of that behaviour.
CKTTriggerBhvr::~CKTTriggerBhvr() {
    while (!m_startList.IsEmpty()) RemoveStartBehavior(m_startList.GetHead());
    while (!m_stopList.IsEmpty()) RemoveStopBehavior(m_stopList.GetHead());
}

CString CKTTriggerBhvr::GetName() const { return CString("Unidentified Trigger"); }

void CKTTriggerBhvr::Fire() {
    // Once the trigger has fired, later calls do nothing; nothing here resets m_bFired except a
    // load.
    if (m_bFired) return;
    CKTBook* pBook = GetBook();
    // Behaviours are queued on the book, starts before stops, and are not run here.
    for (POSITION pos = m_startList.GetHeadPosition(); pos;) pBook->QueueStart(m_startList.GetNext(pos));
    for (POSITION pos = m_stopList.GetHeadPosition(); pos;) pBook->QueueStop(m_stopList.GetNext(pos));
    m_bFired = 1;
}

BOOL CKTTriggerBhvr::Enlist(CKTBehaviorList& list, CKTBehavior* pBehavior) {
    if (!pBehavior) return FALSE;
    // There is no duplicate check: listing a behaviour twice makes two entries and two referrals.
    list.AddTail(pBehavior);
    pBehavior->AddReferrer(this);
    return TRUE;
}

BOOL CKTTriggerBhvr::Delist(CKTBehaviorList& list, CKTBehavior* pBehavior) {
    if (!RemoveFirst(list, pBehavior)) return FALSE;
    if (pBehavior) pBehavior->RemoveReferrer(this);
    return TRUE;
}

BOOL CKTTriggerBhvr::AddStartBehavior(CKTBehavior* pBehavior) { return Enlist(m_startList, pBehavior); }
BOOL CKTTriggerBhvr::RemoveStartBehavior(CKTBehavior* pBehavior) { return Delist(m_startList, pBehavior); }
BOOL CKTTriggerBhvr::AddStopBehavior(CKTBehavior* pBehavior) { return Enlist(m_stopList, pBehavior); }
BOOL CKTTriggerBhvr::RemoveStopBehavior(CKTBehavior* pBehavior) { return Delist(m_stopList, pBehavior); }

BOOL CKTTriggerBhvr::OnBehaviorDying(CKTBehavior* pBehavior) {
    // Removes one entry, from the start list when the behaviour is there, else from the stop list;
    // unlike Delist, this does not call RemoveReferrer.
    if (RemoveFirst(m_startList, pBehavior) || RemoveFirst(m_stopList, pBehavior)) return TRUE;
    TRACE("Failed to remove a moribund behavior from trigger behavior's lists\n");
    return FALSE;
}

int CKTTriggerBhvr::CountReferencesTo(const CKTBehavior* pBehavior) const {
    return CountIn(m_startList, pBehavior) + CountIn(m_stopList, pBehavior);
}

void CKTTriggerBhvr::Serialize(CArchive& ar) {
    CKTBehavior::Serialize(ar);
    // Start list, stop list, then the fired flag, in the same order when storing and loading.
    m_startList.Serialize(ar);
    m_stopList.Serialize(ar);
    if (ar.IsStoring())
        ar.WriteFlag(m_bFired);
    else
        m_bFired = ar.ReadFlag();
}

void CKTTriggerBhvr::ForgetLinks() {
    // Clears the entries without withdrawing referrers, unlike Delist.
    m_startList.RemoveAll();
    m_stopList.RemoveAll();
    CKTBehavior::ForgetLinks();
}

BOOL CKTTriggerBhvr::CheckLoadedLinks(const CKTOwnership& owned) const {
    // The entries of each listed behaviour, counted in one pass over the lists, then compared with its
    // referrer count of this trigger: work in proportion to the entries, however they repeat.
    std::unordered_map<const CKTBehavior*, int> entries;
    for (const CKTBehaviorList* pList : {&m_startList, &m_stopList}) {
        for (POSITION pos = pList->GetHeadPosition(); pos;) {
            const CKTBehavior* pBehavior = pList->GetNext(pos);
            // A null or unowned entry fails the check.
            if (!pBehavior || !owned.IsOwned(pBehavior)) return FALSE;
            entries[pBehavior]++;
        }
    }
    // For example, a behaviour listed twice in the start list and once in the stop list must count
    // this trigger as a referrer 3 times.
    for (const auto& [pBehavior, nEntries] : entries)
        if (owned.CountReferrals(pBehavior, this) != nEntries) return FALSE;
    return CKTBehavior::CheckLoadedLinks(owned);
}
