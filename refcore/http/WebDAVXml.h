// XML of WebDAV bodies on pugixml: safe parsing, namespace resolution, fragments of values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <pugixml.hpp>

namespace Vixora::RefCore {

// pugixml does not resolve namespaces; these helpers do, from the xmlns declarations in scope.
class WebDAVXml {
public:
    struct Name {
        std::string ns;
        std::string local;
        bool Is(const char* nsWanted, const char* localWanted) const {
            return ns == nsWanted && local == localWanted;
        }
    };

    // Parses a request body. Refuses (false) text that is not well-formed XML, any document
    // with a DOCTYPE (no entity is ever defined or expanded, so entity expansion attacks and
    // external entities have nothing to work with) and elements nested deeper than `maxDepth`
    // (the document element is at depth 1), which keeps every later walk up or down a tree short.
    static bool Parse(const std::string& text, pugi::xml_document& doc, std::size_t maxDepth);
    // The namespace and local name of an element.
    static Name NameOf(const pugi::xml_node& element);
    // The first child element with that name, or an empty node.
    static pugi::xml_node Child(const pugi::xml_node& parent, const char* ns, const char* local);
    // The content of an element as the value of a property: its text when it has no child
    // elements, else its children serialized with the namespace declarations they need.
    static std::string ValueOf(const pugi::xml_node& element);
    // The element serialized whole with the namespace declarations it needs (the owner of a lock).
    static std::string Serialize(const pugi::xml_node& element);
    // Appends a property value to `element`: XML content when the value is a well-formed
    // fragment that starts with an element, else text.
    static void AppendValue(pugi::xml_node element, const std::string& value);
    static std::string Save(const pugi::xml_document& doc);
};

}  // namespace Vixora::RefCore
