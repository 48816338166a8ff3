// DAV properties and the element names of the standard ones.
#include "refcore/DAVProperty.h"

#include <array>

namespace Vixora::RefCore {

using Core::VXDAVPropertyTypes;

namespace {

// Element names of the standard types, indexed by type number; index 0 (Custom) has none.
constexpr std::array<const char16_t*, 22> kNames = {
    nullptr,
    u"creationdate",
    u"displayname",
    u"getcontentlanguage",
    u"getcontentlength",
    u"getcontenttype",
    u"getetag",
    u"getlastmodified",
    u"lockdiscovery",
    u"resourcetype",
    u"source",
    u"supportedlock",
    u"quota-available-bytes",
    u"quota-used-bytes",
    u"iscollection",
    u"ishidden",
    u"isreadonly",
    u"owner",
    u"checksum",
    u"mediaduration",
    u"thumbnail",
    u"deviceid",
};

// A null String becomes empty text.
std::u16string TextOf(const vxrt::String& s) {
    return s.IsNull() ? std::u16string() : std::u16string(s.View());
}

}  // namespace

// The type number indexes kNames directly. For example, 6 gives "getetag", while 0 and 22 give
// nullopt.
std::optional<std::u16string> DAVProperty::StandardName(VXDAVPropertyTypes type) {
    const auto n = static_cast<std::int32_t>(type);
    // Index 0 holds nullptr, so it must be rejected before the string is built.
    if (n <= 0 || n >= static_cast<std::int32_t>(kNames.size())) {
        return std::nullopt;
    }
    return std::u16string(kNames[static_cast<std::size_t>(n)]);
}

// An unknown or Custom type leaves the property Custom, with an empty name and namespace.
DAVProperty::DAVProperty(VXDAVPropertyTypes type) : m_type(VXDAVPropertyTypes::Custom) {
    if (auto name = StandardName(type)) {
        m_type = type;
        m_name = *name;
        m_namespace = kDavNamespace;
    }
}

// Going through SetCustomName makes a standard name in "DAV:" a standard property. For example,
// ("getetag", "DAV:") gets type 6.
DAVProperty::DAVProperty(std::u16string xmlName, std::u16string xmlNamespace)
    : m_type(VXDAVPropertyTypes::Custom) {
    SetCustomName(vxrt::String(xmlName), vxrt::String(xmlNamespace));
}

// This constructor does no lookup, so the type and the name are stored as given, even when they
// disagree.
DAVProperty::DAVProperty(VXDAVPropertyTypes type, std::u16string xmlName,
                         std::u16string xmlNamespace, vxrt::String value)
    : m_type(type),
      m_name(std::move(xmlName)),
      m_namespace(std::move(xmlNamespace)),
      m_value(std::move(value)) {}

VXDAVPropertyTypes DAVProperty::get_Type() {
    std::lock_guard lock(m_Mutex);
    return m_type;
}

vxrt::String DAVProperty::get_XmlName() {
    std::lock_guard lock(m_Mutex);
    return vxrt::String(m_name);
}

vxrt::String DAVProperty::get_XmlNamespace() {
    std::lock_guard lock(m_Mutex);
    return vxrt::String(m_namespace);
}

void DAVProperty::SetCustomName(vxrt::String xmlName, vxrt::String xmlNamespace) {
    std::u16string name = TextOf(xmlName);
    std::u16string ns = TextOf(xmlNamespace);
    VXDAVPropertyTypes type = VXDAVPropertyTypes::Custom;
    // Only the exact, case-sensitive namespace "DAV:" is searched. A standard name in any other
    // namespace stays Custom.
    if (ns == kDavNamespace) {
        // The loop starts at 1 so the name is never compared with the null entry at index 0.
        for (std::size_t i = 1; i < kNames.size(); ++i) {
            if (name == kNames[i]) {
                type = static_cast<VXDAVPropertyTypes>(i);
            }
        }
    }
    // The lookup runs outside the lock, and all three fields are then replaced under one lock.
    std::lock_guard lock(m_Mutex);
    m_type = type;
    m_name = std::move(name);
    m_namespace = std::move(ns);
}

vxrt::String DAVProperty::get_Value() {
    std::lock_guard lock(m_Mutex);
    return m_value;
}

void DAVProperty::set_Value(vxrt::String value) {
    std::lock_guard lock(m_Mutex);
    m_value = std::move(value);
}

}  // namespace Vixora::RefCore
