// A DAV resource as the core hands it to a client: a copy of what the serving side reported.
#pragma once

#include <mutex>

#include "core/IDAVResource.h"

namespace Vixora::RefCore {

// Holds its own values; changing it changes nothing on the serving side. Safe to use from
// several threads.
class DAVResource final : public Core::IDAVResource {
public:
    bool get_IsFolder() override;
    void set_IsFolder(bool value) override;
    vxrt::String get_URI() override;
    void set_URI(vxrt::String value) override;
    vxrt::String get_UTCResponseTime() override;
    void set_UTCResponseTime(vxrt::String value) override;
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> get_Properties() override;
    void set_Properties(vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> value) override;
    vxrt::Array<vxrt::Ref<Core::IDAVResource>> get_ChildNodes() override;
    void set_ChildNodes(vxrt::Array<vxrt::Ref<Core::IDAVResource>> value) override;

private:
    std::mutex m_Mutex;  // guards every field below
    bool m_isFolder = false;
    vxrt::String m_uri;
    vxrt::String m_utcResponseTime;
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> m_properties;
    vxrt::Array<vxrt::Ref<Core::IDAVResource>> m_children;
};

}  // namespace Vixora::RefCore
