// DAVPropertyCppPrxy and the two exported property factories.
#include "dav_client/DAVPropertyCppPrxy.h"

#include <utility>

#include "core/VXDAVPropertyFactory.h"
#include "foundation/BridgedCall.h"
#include "foundation/Converter.h"
#include "foundation/MarshalHelper.h"

namespace Vixora::DAVClient {

using Foundation::BridgedCall;
using Foundation::Converter;
using Foundation::MarshalHelper;

// The handle is moved in, so the wrapper shares the core property with whoever handed it out, and
// the destructor only drops that one handle.
DAVPropertyCppPrxy::DAVPropertyCppPrxy(vxrt::Ref<Core::IVXDAVProperty> prop)
    : m_coreProperty(std::move(prop)) {}

// The native type is converted to the core's enum before the factory runs, so a type without a
// core counterpart fails here with no object built.
DAVPropertyCppPrxy::DAVPropertyCppPrxy(DAVPropertyTypes type)
    : m_coreProperty(Core::VXDAVPropertyFactory::CreateProperty(Converter::Convert(type))) {}

DAVPropertyCppPrxy::DAVPropertyCppPrxy(const VXString& name, const VXString& xmlnamespace)
    : m_coreProperty(Core::VXDAVPropertyFactory::CreateCustomProperty(
          MarshalHelper::ToCoreString(name), MarshalHelper::ToCoreString(xmlnamespace))) {}

DAVPropertyCppPrxy::~DAVPropertyCppPrxy() = default;

// After this call the pointer is gone. Releasing the handle ends the core property only if nothing
// else holds it.
void VX_STDCALL DAVPropertyCppPrxy::Dispose() {
    delete this;
}

DAVPropertyTypes VX_STDCALL DAVPropertyCppPrxy::GetType() {
    // The conversion back to the native enum runs inside the frame, so a type the native side
    // cannot express also reaches the caller as VXException.
    return BridgedCall([&] { return Converter::Convert(m_coreProperty->get_Type()); });
}

VXString VX_STDCALL DAVPropertyCppPrxy::GetName() {
    return BridgedCall([&] { return MarshalHelper::ToString(m_coreProperty->get_XmlName()); });
}

VXString VX_STDCALL DAVPropertyCppPrxy::GetXmlNamespace() {
    return BridgedCall([&] { return MarshalHelper::ToString(m_coreProperty->get_XmlNamespace()); });
}

void VX_STDCALL DAVPropertyCppPrxy::SetCustomName(const VXString& xmlName,
                                                  const VXString& xmlNamespace) {
    BridgedCall([&] {
        // Both strings are converted before the core is called, so a failed conversion of either
        // one leaves the core's name and namespace unchanged.
        m_coreProperty->SetCustomName(MarshalHelper::ToCoreString(xmlName),
                                      MarshalHelper::ToCoreString(xmlNamespace));
    });
}

VXString VX_STDCALL DAVPropertyCppPrxy::GetValue() {
    return BridgedCall([&] { return MarshalHelper::ToString(m_coreProperty->get_Value()); });
}

void VX_STDCALL DAVPropertyCppPrxy::SetValue(const VXString& value) {
    BridgedCall([&] { m_coreProperty->set_Value(MarshalHelper::ToCoreString(value)); });
}

}  // namespace Vixora::DAVClient

// The new-expression frees the wrapper's memory when its constructor fails, before the frame
// turns the failure into a VXException.
Vixora::IDAVProperty* VX_CDECL CreateDAVProperty(Vixora::DAVPropertyTypes type) {
    // The caller owns the returned property and ends it with Dispose(). A failure returns no
    // object and leaves nothing to end.
    return Vixora::Foundation::BridgedCall(
        [&]() -> Vixora::IDAVProperty* { return new Vixora::DAVClient::DAVPropertyCppPrxy(type); });
}

Vixora::IDAVProperty* VX_CDECL CreateDAVCustomProperty(const Vixora::VXChar* xmlName,
                                                       const Vixora::VXChar* xmlNamespace) {
    return Vixora::Foundation::BridgedCall([&]() -> Vixora::IDAVProperty* {
        // A null pointer gives a string without text, which reaches the core as the empty text.
        const Vixora::VXString name(xmlName);
        const Vixora::VXString ns(xmlNamespace);
        // The two strings live until the wrapper has been made. Ownership of the new wrapper
        // passes to the caller with the returned pointer.
        return new Vixora::DAVClient::DAVPropertyCppPrxy(name, ns);
    });
}
