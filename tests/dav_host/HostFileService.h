// HostFileService: a host's own IDAVFileService, as a host application would implement it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "api/DAVFileServiceMethodType.h"
#include "api/DAVPropertyTypes.h"
#include "api/IDAVChangeListener.h"
#include "api/IDAVFileService.h"
#include "api/IDAVProperty.h"
#include "api/IDAVResource.h"
#include "api/VXArray.h"
#include "api/VXString.h"
#include "platform/Com.h"
#include "tests/dav_host/HostDAVResource.h"
#include "tests/support/InstanceCounter.h"

namespace Vixora::Testing {

// Logs every call but Dispose as one entry of the operation and its arguments, texts as they
// arrived ("-" for a string without text): "Move(/a,/b,1)". Then the member records what it was
// lent, `onCall` runs when set (it may throw), and the member answers. The log and the listener
// record are thread-safe; the rest is set up before calls begin. The bridge never ends the service,
// so a test owns it as a plain object; Dispose only counts.
class HostFileService final : public IDAVFileService, public InstanceCounter<HostFileService> {
public:
    HostFileService() = default;
    ~HostFileService() = default;

    std::vector<std::u16string> Log() const {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_log;
    }
    void ClearLog() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_log.clear();
        m_listeners.clear();
    }
    // The listener of each Register / Unregister call, in call order.
    std::vector<IDAVChangeListener*> Listeners() const {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_listeners;
    }

    void VX_STDCALL Dispose() override { ++disposals; }

    IStream* VX_STDCALL DownloadFile(const VXString& uri, long long pos, long long len) override {
        Enter(u"DownloadFile(" + Text(uri) + u"," + Number(pos) + u"," + Number(len) + u")");
        Proceed();
        return download ? download() : nullptr;
    }
    void VX_STDCALL UploadPartialFile(const VXString& uri, IStream* data, long long pos,
                                      long long len) override {
        Enter(u"UploadPartialFile(" + Text(uri) + u"," + Number(pos) + u"," + Number(len) + u")");
        Receive(data);
        Proceed();
    }
    void VX_STDCALL UploadFile(const VXString& uri, IStream* data) override {
        Enter(u"UploadFile(" + Text(uri) + u")");
        Receive(data);
        Proceed();
    }
    void VX_STDCALL Delete(const VXString& uri) override {
        Enter(u"Delete(" + Text(uri) + u")");
        Proceed();
    }
    void VX_STDCALL CreateDir(const VXString& uri) override {
        Enter(u"CreateDir(" + Text(uri) + u")");
        Proceed();
    }
    void VX_STDCALL Move(const VXString& src, const VXString& dest, bool bOverwrite) override {
        Enter(u"Move(" + Text(src) + u"," + Text(dest) + u"," + Number(bOverwrite) + u")");
        Proceed();
    }
    void VX_STDCALL Copy(const VXString& src, const VXString& dest, bool bOverwrite) override {
        Enter(u"Copy(" + Text(src) + u"," + Text(dest) + u"," + Number(bOverwrite) + u")");
        Proceed();
    }
    void VX_STDCALL CopyRemote(const VXString& src, const VXString& dest, const VXString& device,
                               bool bOverwrite) override {
        Enter(u"CopyRemote(" + Text(src) + u"," + Text(dest) + u"," + Text(device) + u"," +
              Number(bOverwrite) + u")");
        Proceed();
    }
    IDAVResource* VX_STDCALL Browse(const VXString& uri, int depth) override {
        Enter(u"Browse(" + Text(uri) + u"," + Number(depth) + u")");
        Proceed();
        return Answer();
    }
    IDAVResource* VX_STDCALL Browse(const VXString& uri, const VXString& since, int depth,
                                    const DAVPropertyTypes* included, int n) override {
        Enter(u"Browse(" + Text(uri) + u"," + Text(since) + u"," + Number(depth) + u"," +
              Types(included, n) + u")");
        Proceed();
        return Answer();
    }
    VXArray<IDAVProperty*> VX_STDCALL GetAdvPropertyNames(const VXString& uri) override {
        Enter(u"GetAdvPropertyNames(" + Text(uri) + u")");
        Proceed();
        return propertyNames ? propertyNames() : VXArray<IDAVProperty*>();
    }
    IDAVResource* VX_STDCALL QueryAdvProperties(const VXString& uri, DAVPropertyTypes* props,
                                                int n) override {
        Enter(u"QueryAdvProperties(" + Text(uri) + u"," + Types(props, n) + u")");
        Proceed();
        return Answer();
    }
    void VX_STDCALL SetProperty(const VXString& uri, IDAVProperty** props, int n) override {
        Enter(u"SetProperty(" + Text(uri) + u"," + Number(n) + u")");
        Borrow(props, n);
        Proceed();
    }
    void VX_STDCALL SetProperty(const VXString& uri, IDAVProperty* prop) override {
        Enter(u"SetProperty(" + Text(uri) + u")");
        Borrow(&prop, 1);
        Proceed();
    }
    void VX_STDCALL DeleteProperty(const VXString& uri, IDAVProperty** props, int n) override {
        Enter(u"DeleteProperty(" + Text(uri) + u"," + Number(n) + u")");
        Borrow(props, n);
        Proceed();
    }
    void VX_STDCALL RegisterDAVChangeListener(IDAVChangeListener* listener) override {
        Enter(u"RegisterDAVChangeListener", listener);
        Proceed();
        if (onRegister) {
            onRegister(listener);
        }
    }
    void VX_STDCALL UnregisterDAVChangeListener(IDAVChangeListener* listener) override {
        Enter(u"UnregisterDAVChangeListener", listener);
        Proceed();
        if (onUnregister) {
            onUnregister(listener);
        }
    }
    void VX_STDCALL CancelPendingOperations(DAVFileServiceMethodType methodType) override {
        Enter(u"CancelPendingOperations(" + Number(static_cast<int>(methodType)) + u")");
        Proceed();
    }

    std::function<void()> onCall;
    // What DownloadFile returns (with the reference it carries); unset: null.
    std::function<IStream*()> download;
    // What Browse and QueryAdvProperties return; unset: a new HostDAVResource.
    std::function<IDAVResource*()> resource;
    std::function<VXArray<IDAVProperty*>()> propertyNames;
    // Run inside the listener members, after onCall; may throw or call back into the bridge.
    std::function<void(IDAVChangeListener*)> onRegister;
    std::function<void(IDAVChangeListener*)> onUnregister;
    // An upload's stream is kept with a reference of its own in `kept`.
    bool keepUpload = false;
    IStream* kept = nullptr;
    // The properties lent to the last property call, and their values read during it.
    std::vector<IDAVProperty*> lent;
    std::vector<std::u16string> lentValues;
    int disposals = 0;

private:
    static std::u16string Text(const VXString& s) {
        return s.get() == nullptr ? u"-"
                                  : std::u16string(reinterpret_cast<const char16_t*>(s.get()));
    }
    static std::u16string Number(long long n) {
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
    }
    // "null" for no list, else "[t0 t1 ...]" with the count's entries.
    static std::u16string Types(const DAVPropertyTypes* types, int n) {
        if (types == nullptr) {
            return u"null," + Number(n);
        }
        std::u16string text = u"[";
        for (int i = 0; i < n; ++i) {
            text += (i == 0 ? u"" : u" ") + Number(static_cast<int>(types[i]));
        }
        return text + u"]," + Number(n);
    }

    void Enter(std::u16string entry, IDAVChangeListener* listener = nullptr) {
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_log.push_back(std::move(entry));
            if (listener != nullptr) {
                m_listeners.push_back(listener);
            }
        }
    }

    void Proceed() {
        if (onCall) {
            onCall();
        }
    }

    IDAVResource* Answer() { return resource ? resource() : new HostDAVResource(); }

    void Receive(IStream* data) {
        if (keepUpload) {
            data->AddRef();
            kept = data;
        }
    }

    void Borrow(IDAVProperty** props, int n) {
        lent.assign(props, props + n);
        lentValues.clear();
        for (IDAVProperty* p : lent) {
            lentValues.push_back(Text(p->GetValue()));
        }
    }

    mutable std::mutex m_Mutex;  // guards m_log and m_listeners
    std::vector<std::u16string> m_log;
    std::vector<IDAVChangeListener*> m_listeners;
};

}  // namespace Vixora::Testing
