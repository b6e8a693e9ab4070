// Lists of the layer: a position is an opaque cursor, as MFC code expects.
#pragma once
#include "afxstr.h"

struct __POSITION {};
typedef __POSITION* POSITION;

// A doubly linked list; CStringList and CPtrList are its two uses.
template <class T>
class CListOf {
public:
    CListOf() = default;
    ~CListOf() { RemoveAll(); }
    CListOf(const CListOf&) = delete;
    CListOf& operator=(const CListOf&) = delete;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    POSITION AddTail(const T& value) { return Link(new Node{value, m_pTail, nullptr}); }
    POSITION AddHead(const T& value) { return Link(new Node{value, nullptr, m_pHead}); }
    void RemoveAll() {
        Node* n = m_pHead;
        while (n) { Node* next = n->pNext; delete n; n = next; }
        m_pHead = m_pTail = nullptr;
        m_nCount = 0;
    }
    void RemoveAt(POSITION pos) {
        Node* n = NodeOf(pos);
        if (!n) return;
        (n->pPrev ? n->pPrev->pNext : m_pHead) = n->pNext;
        (n->pNext ? n->pNext->pPrev : m_pTail) = n->pPrev;
        delete n;
        --m_nCount;
    }

    POSITION GetHeadPosition() const { return Pos(m_pHead); }
    POSITION GetTailPosition() const { return Pos(m_pTail); }
    // Returns the element at pos and moves pos on (to null after the last).
    T& GetNext(POSITION& pos) const { Node* n = NodeOf(pos); pos = Pos(n->pNext); return n->data; }
    T& GetPrev(POSITION& pos) const { Node* n = NodeOf(pos); pos = Pos(n->pPrev); return n->data; }
    T& GetAt(POSITION pos) const { return NodeOf(pos)->data; }
    T& GetHead() const { return m_pHead->data; }
    T& GetTail() const { return m_pTail->data; }
    // Position of element nIndex counting from 0, or null when out of range.
    POSITION FindIndex(int nIndex) const {
        if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
        Node* n = m_pHead;
        while (nIndex-- > 0) n = n->pNext;
        return Pos(n);
    }

private:
    struct Node { T data; Node* pPrev; Node* pNext; };
    static POSITION Pos(Node* n) { return reinterpret_cast<POSITION>(n); }
    static Node* NodeOf(POSITION p) { return reinterpret_cast<Node*>(p); }
    // Links a new node between its pPrev and pNext (null: the list's end on that side).
    POSITION Link(Node* n) {
        (n->pPrev ? n->pPrev->pNext : m_pHead) = n;
        (n->pNext ? n->pNext->pPrev : m_pTail) = n;
        ++m_nCount;
        return Pos(n);
    }
    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    int m_nCount = 0;
};

class CStringList : public CListOf<CString> {
public:
    POSITION AddTail(LPCWSTR psz) { return CListOf<CString>::AddTail(CString(psz)); }
    POSITION AddTail(const CString& s) { return CListOf<CString>::AddTail(s); }
};

// Holds untyped pointers; whoever fills it with objects deletes them (see the owner's notes).
class CPtrList : public CListOf<void*> {};
