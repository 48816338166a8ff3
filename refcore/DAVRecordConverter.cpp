// DAV objects to records and back.
#include "refcore/DAVRecordConverter.h"

#include "refcore/DAVProperty.h"
#include "refcore/DAVResource.h"

namespace Vixora::RefCore {

using Core::IDAVResource;
using Core::IVXDAVProperty;

namespace {

// This keeps null apart from empty text, so a record can tell an unset value from an empty one.
std::optional<std::u16string> Optional(const vxrt::String& s) {
    if (s.IsNull()) {
        return std::nullopt;
    }
    return std::u16string(s.View());
}

// This is the inverse of Optional: nullopt gives back a null String.
vxrt::String FromOptional(const std::optional<std::u16string>& s) {
    return s ? vxrt::String(*s) : vxrt::String();
}

// Disposes every element of an array the core received, once it is done with them.
template <class T>
struct DisposeElements {
    // The array is held by reference, so the guard must not outlive it. Disposal runs in the
    // destructor, so elements are also disposed when copying throws.
    const vxrt::Array<vxrt::Ref<T>>& array;
    ~DisposeElements() {
        if (array.IsNull()) {
            return;
        }
        for (std::int32_t i = 0; i < array.Length(); ++i) {
            DAVRecordConverter::DisposeReceived(array[i]);
        }
    }
};

}  // namespace

// The type is stored as its number, and each text part is read through its own getter.
PropertyRecord DAVRecordConverter::ToRecord(IVXDAVProperty& property) {
    PropertyRecord r;
    r.type = static_cast<std::int32_t>(property.get_Type());
    r.name = Optional(property.get_XmlName());
    r.xmlNamespace = Optional(property.get_XmlNamespace());
    r.value = Optional(property.get_Value());
    return r;
}

// A null array gives an empty list, and null elements are skipped, so record indexes can differ
// from array indexes.
std::vector<PropertyRecord> DAVRecordConverter::ToRecords(
    const vxrt::Array<vxrt::Ref<IVXDAVProperty>>& properties) {
    std::vector<PropertyRecord> records;
    if (properties.IsNull()) {
        return records;
    }
    for (std::int32_t i = 0; i < properties.Length(); ++i) {
        if (const auto& p = properties[i]) {
            records.push_back(ToRecord(*p));
        }
    }
    return records;
}

namespace {

// Copies a resource; disposes the elements of the arrays it reads (children after their own
// copy), but not the resource itself.
ResourceRecord Copy(IDAVResource& resource) {
    ResourceRecord r;
    r.isFolder = resource.get_IsFolder();
    r.uri = Optional(resource.get_URI());
    r.utcResponseTime = Optional(resource.get_UTCResponseTime());
    {
        const auto properties = resource.get_Properties();
        DisposeElements<IVXDAVProperty> disposeProperties{properties};
        if (!properties.IsNull()) {
            r.properties = DAVRecordConverter::ToRecords(properties);
        }
    }
    const auto children = resource.get_ChildNodes();
    DisposeElements<IDAVResource> disposeChildren{children};
    // A null child array leaves children absent, while an empty one gives an empty list. Each
    // child is copied recursively, and all children are disposed when this call returns.
    if (!children.IsNull()) {
        r.children.emplace();
        for (std::int32_t i = 0; i < children.Length(); ++i) {
            if (children[i]) {
                r.children->push_back(Copy(*children[i]));
            }
        }
    }
    return r;
}

}  // namespace

// The resource must not be null, since it is dereferenced. The guard disposes it after copying,
// even when Copy throws.
ResourceRecord DAVRecordConverter::ToRecord(const vxrt::Ref<IDAVResource>& resource) {
    struct DisposeResource {
        const vxrt::Ref<IDAVResource>& r;
        ~DisposeResource() { DisposeReceived(r); }
    } disposeResource{resource};
    return Copy(*resource);
}

vxrt::Ref<IVXDAVProperty> DAVRecordConverter::ToProperty(const PropertyRecord& record) {
    // A missing name or namespace becomes empty text. The type is taken as sent, with no check
    // against the name.
    return vxrt::New<DAVProperty>(static_cast<Core::VXDAVPropertyTypes>(record.type),
                                  record.name.value_or(u""), record.xmlNamespace.value_or(u""),
                                  FromOptional(record.value));
}

vxrt::Array<vxrt::Ref<IVXDAVProperty>> DAVRecordConverter::ToProperties(
    const std::vector<PropertyRecord>& records) {
    // The array has one slot per record, and each slot gets a new property.
    auto array =
        vxrt::Array<vxrt::Ref<IVXDAVProperty>>::New(static_cast<std::int32_t>(records.size()));
    for (std::int32_t i = 0; i < array.Length(); ++i) {
        array[i] = ToProperty(records[static_cast<std::size_t>(i)]);
    }
    return array;
}

vxrt::Ref<IDAVResource> DAVRecordConverter::ToResource(const ResourceRecord& record) {
    auto resource = vxrt::New<DAVResource>();
    resource->set_IsFolder(record.isFolder);
    resource->set_URI(FromOptional(record.uri));
    resource->set_UTCResponseTime(FromOptional(record.utcResponseTime));
    // Absent properties and children are left unset on the new resource, so absent is not turned
    // into an empty array.
    if (record.properties) {
        resource->set_Properties(ToProperties(*record.properties));
    }
    if (record.children) {
        // Children are rebuilt recursively, in record order.
        auto children = vxrt::Array<vxrt::Ref<IDAVResource>>::New(
            static_cast<std::int32_t>(record.children->size()));
        for (std::int32_t i = 0; i < children.Length(); ++i) {
            children[i] = ToResource((*record.children)[static_cast<std::size_t>(i)]);
        }
        resource->set_ChildNodes(std::move(children));
    }
    return resource;
}

}  // namespace Vixora::RefCore
