// A DAV property made by the core: a standard one with its fixed name, or a custom one.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/IVXDAVProperty.h"

namespace Vixora::RefCore {

// Standard properties are named by their element in the "DAV:" namespace; custom ones carry the
// name and namespace they were given. Safe to use from several threads.
class DAVProperty final : public Core::IVXDAVProperty {
public:
    // A standard property of `type` (Custom gives a custom property without a name yet).
    explicit DAVProperty(Core::VXDAVPropertyTypes type);
    DAVProperty(std::u16string xmlName, std::u16string xmlNamespace);
    // A property with exactly these parts, as a copy from another device carries them.
    DAVProperty(Core::VXDAVPropertyTypes type, std::u16string xmlName, std::u16string xmlNamespace,
                vxrt::String value);

    static constexpr const char16_t* kDavNamespace = u"DAV:";
    // The element name of a standard type 1 to 21; nullopt for Custom and any other number.
    static std::optional<std::u16string> StandardName(Core::VXDAVPropertyTypes type);

    Core::VXDAVPropertyTypes get_Type() override;
    vxrt::String get_XmlName() override;
    vxrt::String get_XmlNamespace() override;
    // Renames the property. The name of a standard property in "DAV:" makes it that standard
    // property; any other name makes it a custom one.
    void SetCustomName(vxrt::String xmlName, vxrt::String xmlNamespace) override;
    vxrt::String get_Value() override;
    void set_Value(vxrt::String value) override;

private:
    std::mutex m_Mutex;  // guards every field below
    Core::VXDAVPropertyTypes m_type;
    std::u16string m_name;
    std::u16string m_namespace;
    vxrt::String m_value;  // null until set
};

}  // namespace Vixora::RefCore
