// DAVResource: the host kit's IDAVResource, a snapshot of a file or folder with its properties.
#include "hostkit/DAVResource.h"

#include <memory>
#include <utility>

#include "api/VXArrayInterfaceContainer.h"

namespace Vixora::HostKit {

template <class I>
VXArray<I*> DAVResource::MakeArray(const std::vector<I*>& items) {
    if (items.empty()) {
        return VXArray<I*>();
    }
    // Until the container owns them, a failure disposes the elements made so far.
    auto storage = std::make_unique<I*[]>(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        storage[i] = items[i];
    }
    return VXArray<I*>(
        new VXArrayInterfaceContainer<I*>(storage.release(), static_cast<int>(items.size())));
}

template VXArray<IDAVProperty*> DAVResource::MakeArray(const std::vector<IDAVProperty*>&);
template VXArray<IDAVResource*> DAVResource::MakeArray(const std::vector<IDAVResource*>&);

DAVResource::DAVResource(std::shared_ptr<const DAVResourceValue> value)
    : m_value(std::move(value)) {}

DAVResource* DAVResource::Create(DAVResourceValue value) {
    return new DAVResource(std::make_shared<const DAVResourceValue>(std::move(value)));
}

void DAVResource::Dispose() {
    delete this;
}

bool DAVResource::IsFolder() {
    return m_value->folder;
}

VXString DAVResource::GetURI() {
    return DAVProperty::Native(m_value->uri);
}

VXArray<IDAVProperty*> DAVResource::GetProperties() {
    std::vector<IDAVProperty*> items;
    try {
        for (const auto& p : m_value->properties) {
            items.push_back(DAVProperty::Create(p));
        }
        return MakeArray(items);
    } catch (...) {
        for (auto* p : items) {
            p->Dispose();
        }
        throw;
    }
}

VXArray<IDAVResource*> DAVResource::GetChildNodes() {
    std::vector<IDAVResource*> items;
    try {
        for (const auto& c : m_value->children) {
            // The child's value is the part of this one that describes it (aliasing handle).
            items.push_back(new DAVResource(std::shared_ptr<const DAVResourceValue>(m_value, &c)));
        }
        return MakeArray(items);
    } catch (...) {
        for (auto* c : items) {
            c->Dispose();
        }
        throw;
    }
}

VXString DAVResource::GetUTCResponseTime() {
    return DAVProperty::Native(m_value->responseTime);
}

}  // namespace Vixora::HostKit
