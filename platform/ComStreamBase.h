// ComStreamBase: IUnknown and the IStream members that a stream does not offer, written once.
#pragma once

#include "platform/CallingConvention.h"
#include "platform/Com.h"
#include "platform/RefCount.h"

namespace Vixora::Platform {

// The common part of every COM stream of the project (the stream adapter, the host kit's
// streams, the test doubles): an interlocked reference count, QueryInterface for IUnknown,
// ISequentialStream and IStream, and CopyTo, Commit, Revert, LockRegion, UnlockRegion and Clone
// answering E_NOTIMPL. A derived class implements Read, Write, Seek, SetSize and Stat, and may
// override any other member.
//
// Ownership: the object lives while its count is above zero; the Release that brings the count
// to exactly 0 deletes it through the virtual destructor, which takes the slot after the
// interface's last. A count driven below zero by an extra Release leaves the object alone.
// AddRef and Release may come from any thread.
class ComStreamBase : public IStream {
public:
    ComStreamBase(const ComStreamBase&) = delete;
    ComStreamBase& operator=(const ComStreamBase&) = delete;

    HRESULT VX_STDCALL QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr) {
            return E_POINTER;
        }
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ISequentialStream) ||
            IsEqualGUID(riid, IID_IStream)) {
            *ppvObject = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }

    ULONG VX_STDCALL AddRef() override { return static_cast<ULONG>(m_refCount.Increment()); }

    ULONG VX_STDCALL Release() override {
        const long count = m_refCount.Decrement();
        if (count == 0) {
            delete this;
        }
        return static_cast<ULONG>(count);
    }

    HRESULT VX_STDCALL CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT VX_STDCALL Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT VX_STDCALL Revert() override { return E_NOTIMPL; }
    HRESULT VX_STDCALL LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT VX_STDCALL UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT VX_STDCALL Clone(IStream**) override { return E_NOTIMPL; }

protected:
    // The count starts at `initialRefs`: 1 when the creator holds the first reference, 0 when it
    // adds it itself.
    explicit ComStreamBase(long initialRefs) noexcept : m_refCount(initialRefs) {}
    virtual ~ComStreamBase() = default;

    // The current count, for objects that report it (test doubles).
    long References() const noexcept { return m_refCount.Get(); }

private:
    RefCount m_refCount;
};

}  // namespace Vixora::Platform
