// Doubles for array tests: a host-style container that counts its references, and elements
// that record their disposal or destruction.
#pragma once

#include <atomic>
#include <vector>

#include "api/IDisposable.h"
#include "api/VXArrayDataContainer.h"
#include "api/VXString.h"
#include "tests/support/InstanceCounter.h"

namespace Vixora::Testing {

// A container as a host might write one. It never deletes itself, so a test can still look at
// it after the last reference went: `Released()` tells whether the count ever reached zero.
template <class T>
class ProbeContainer : public VXArrayDataContainer<T> {
public:
    ProbeContainer(T* items, int size) : m_items(items), m_size(size) {}
    ~ProbeContainer() = default;

    long VX_STDCALL AddRef() override {
        ++m_addRefs;
        return ++m_count;
    }
    long VX_STDCALL Release() override {
        ++m_releases;
        const long count = --m_count;
        if (count == 0) {
            ++m_zeroes;
        }
        return count;
    }
    T* VX_STDCALL get() const override { return m_items; }
    int VX_STDCALL size() const override { return m_size; }

    long Count() const { return m_count; }
    int AddRefs() const { return m_addRefs; }
    int Releases() const { return m_releases; }
    // How many times the count reached zero: 1 once every handle is gone, never more.
    int Zeroes() const { return m_zeroes; }

private:
    T* m_items;
    int m_size;
    std::atomic<long> m_count{1};  // born with the reference that the adopting handle takes
    std::atomic<int> m_addRefs{0};
    std::atomic<int> m_releases{0};
    std::atomic<int> m_zeroes{0};
};

// A record with a string, counting live instances.
struct TrackedRecord : InstanceCounter<TrackedRecord> {
    VXString text;
    int value = 0;
};

// An element interface of an interface array: Dispose in slot 0.
class IElement : public IDisposable {
public:
    virtual int VX_STDCALL Index() = 0;

protected:
    ~IElement() = default;
};

// Appends its index to a shared log when disposed, then deletes itself as library objects do.
class Element final : public IElement, public InstanceCounter<Element> {
public:
    Element(int index, std::vector<int>& disposals) : m_index(index), m_disposals(disposals) {}
    void VX_STDCALL Dispose() override {
        m_disposals.push_back(m_index);
        delete this;
    }
    int VX_STDCALL Index() override { return m_index; }

private:
    ~Element() = default;

    int m_index;
    std::vector<int>& m_disposals;
};

}  // namespace Vixora::Testing
